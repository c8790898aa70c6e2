#include "core/web/PopupNotice.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TempDir.h"
#include "core/web/AdInfo.h"

namespace phoneloc {
namespace {

using test::TempDir;
using test::WriteFile;

struct PlaceCase {
  int width, height, screenWidth, screenHeight, taskbar;
  PopupPlacement expected;
};

TEST(PopupNoticeTest, PlacedAtTheRightEdgeAboveTheTaskbar) {
  const std::vector<PlaceCase> cases = {
      {300, 200, 1920, 1080, 40, {1620, 816}},
      // No taskbar: the lower edge stays 24 pixels above the screen's bottom.
      {300, 200, 1920, 1080, 0, {1620, 856}},
      {350, 200, 1366, 768, 30, {1016, 514}},
      {0, 0, 1920, 1080, 40, {1920, 1016}},
      {1920, 1080, 1920, 1080, 40, {0, -64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " on " << c.screenWidth << "x"
                                    << c.screenHeight << " bar " << c.taskbar);
    PopupPlacement p = PlacePopup(c.width, c.height, c.screenWidth, c.screenHeight, c.taskbar);
    EXPECT_EQ(p, c.expected);
    EXPECT_EQ(p.left + c.width, c.screenWidth);
    EXPECT_EQ(c.screenHeight - c.taskbar - (p.top + c.height), kPopupTaskbarGap);
  }
}

struct TaskbarCase {
  const char* name;
  int screenTop, screenHeight, availableTop, availableHeight;
  int expected;
};

TEST(PopupNoticeTest, TaskbarHeightFromTheAvailableArea) {
  const std::vector<TaskbarCase> cases = {
      {"bar of 40 at the bottom", 0, 1080, 0, 1040, 40},
      {"no bar", 0, 1080, 0, 1080, 0},
      {"bar at the top", 0, 1080, 40, 1040, 0},
      {"second screen below the first", 1080, 768, 1080, 738, 30},
      {"second screen above the first", -768, 768, -768, 740, 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BottomTaskbarHeight(c.screenTop, c.screenHeight, c.availableTop, c.availableHeight),
              c.expected);
  }
  EXPECT_EQ(PlacePopup(300, 200, 1920, 1080, BottomTaskbarHeight(0, 1080, 0, 1040)),
            (PopupPlacement{1620, 816}));
}

TEST(PopupNoticeTest, WithoutAdInfoTheDefaultsApply) {
  TempDir dir;
  EXPECT_EQ(ReadPopupSettings(dir.path()), PopupSettings{});
  PopupSettings d;
  EXPECT_EQ(d.caption, "");
  EXPECT_EQ(d.address, "");
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.height, 0);
  EXPECT_TRUE(d.border);
  EXPECT_TRUE(d.closeBox);
  EXPECT_FALSE(d.closeOnNewWindow);
}

TEST(PopupNoticeTest, ReadsItsKeysFromTheVersionSection) {
  TempDir dir;
  WriteFile(AdInfoPath(dir.path()),
            "[20]\r\nZS_GGTP_CAPTION=old version\r\n"
            "[21]\r\n"
            "zs_ggtp_caption=\xCD\xA8\xD6\xAA\r\n"  // 通知 in GBK
            "ZS_GGTP_WEB=http://127.0.0.1:8080/popup.html\r\n"
            "ZS_GGTP_WIDTH=300\r\n"
            "ZS_GGTP_HEIGHT=0xC8\r\n"
            "ZS_GGTP_BORDER=1\r\n"
            "ZS_GGTP_CLOSE=1\r\n"
            "ZS_GGTP_CLICK=1\r\n");
  PopupSettings s = ReadPopupSettings(dir.path());
  EXPECT_EQ(s.caption, "\xE9\x80\x9A\xE7\x9F\xA5");
  EXPECT_EQ(s.address, "http://127.0.0.1:8080/popup.html");
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.height, 200);
  EXPECT_TRUE(s.border);
  EXPECT_TRUE(s.closeBox);
  EXPECT_TRUE(s.closeOnNewWindow);
}

struct SwitchCase {
  const char* border;
  const char* close;
  const char* click;
  bool expectBorder, expectClose, expectClick;
};

TEST(PopupNoticeTest, SwitchesAndUnsafeOrOddValues) {
  const std::vector<SwitchCase> cases = {
      {"0", "1", "0", false, true, false},
      {"1", "0", "2", true, false, false},
      {"2", "x", "01", false, true, true},  // not an integer: the default
      {"", "", "", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.border << "/" << c.close << "/" << c.click);
    TempDir dir;
    std::string ini = "[21]\n";
    if (*c.border) ini += std::string("ZS_GGTP_BORDER=") + c.border + "\n";
    if (*c.close) ini += std::string("ZS_GGTP_CLOSE=") + c.close + "\n";
    if (*c.click) ini += std::string("ZS_GGTP_CLICK=") + c.click + "\n";
    ini += "ZS_GGTP_WEB=file:///etc/passwd\nZS_GGTP_WIDTH=-5\nZS_GGTP_HEIGHT=abc\n";
    WriteFile(AdInfoPath(dir.path()), ini);
    PopupSettings s = ReadPopupSettings(dir.path());
    EXPECT_EQ(s.border, c.expectBorder);
    EXPECT_EQ(s.closeBox, c.expectClose);
    EXPECT_EQ(s.closeOnNewWindow, c.expectClick);
    EXPECT_EQ(s.address, "");
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
  }
}

}  // namespace
}  // namespace phoneloc
