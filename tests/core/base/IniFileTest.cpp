#include "core/base/IniFile.h"

#include <gtest/gtest.h>

#include "core/base/Codec.h"
#include "core/base/Config.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(IniFileTest, ReadsWithTheProfileRules) {
  TempDir dir;
  WriteFile(dir / "a.ini",
            "; settings\r\n"
            "[version]\r\n"
            "  SkinName =  \"Office 2013\"  \r\n"
            "quoted1='x'\r\n"
            "half=\"x\r\n"
            "GETAREACODE=0x1\r\n"
            "GETPOSTCODE=2\r\n"
            "GETRUNCOMP=1a\r\n"
            "Neg= -3 \r\n"
            "[Other]\r\n"
            "SkinName=wrong\r\n"
            "[VERSION]\r\n"
            "SkinName=second section is ignored\r\n");
  IniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("Version", "skinname", "d"), "Office 2013");
  EXPECT_EQ(ini.ReadString("VERSION", "QUOTED1", "d"), "x");
  EXPECT_EQ(ini.ReadString("Version", "half", "d"), "\"x");
  EXPECT_EQ(ini.ReadString("Version", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("Nope", "SkinName", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Version", "GETAREACODE", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Version", "GETPOSTCODE", 0), 2);
  EXPECT_EQ(ini.ReadInteger("Version", "GETRUNCOMP", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Version", "Neg", 0), -3);
  EXPECT_EQ(ini.ReadSectionKeys("other"), std::vector<std::string>{"SkinName"});
}

TEST(IniFileTest, LongValuesAreCutAt2047Positions) {
  TempDir dir;
  WriteFile(dir / "a.ini", "[s]\nk=" + std::string(3000, 'x') + "\nc=" + std::string(1500, 'a') + "手机" + "\n");
  IniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("s", "k", "").size(), 2047u);
  // 1500 + 2 * 2 positions fit; a cut never splits a character.
  EXPECT_EQ(ini.ReadString("s", "c", ""), std::string(1500, 'a') + "手机");
}

TEST(IniFileTest, WritesChangeOnlyTheirLine) {
  TempDir dir;
  const std::string before =
      "; comment kept\r\n[Version]\r\nSkinName=Blue\r\ngetareacode = 0\r\n\r\n[Web]\nSite=http://x\n";
  WriteFile(dir / "config.ini", before);
  IniFile ini(dir / "config.ini");
  ini.WriteInteger("VERSION", "GETAREACODE", 1);
  ini.WriteInteger("Version", "GETPOSTCODE", 0);
  ini.WriteString("New", "Key", "值");
  EXPECT_EQ(ReadFile(dir / "config.ini"),
            "; comment kept\r\n[Version]\r\nSkinName=Blue\r\ngetareacode=1\r\nGETPOSTCODE=0\r\n\r\n"
            "[Web]\nSite=http://x\n[New]\r\nKey=值\r\n");
  // A fresh reader sees the writes.
  EXPECT_EQ(IniFile(dir / "config.ini").ReadInteger("version", "getpostcode", 9), 0);
}

TEST(IniFileTest, WriteCreatesTheFile) {
  TempDir dir;
  IniFile(dir / "config.ini").WriteString("Version", "SkinName", "Black");
  EXPECT_EQ(ReadFile(dir / "config.ini"), "[Version]\r\nSkinName=Black\r\n");
}

TEST(IniFileTest, GbkFileStaysGbk) {
  TempDir dir;
  WriteFile(dir / "a.ini", Utf8ToGbk("[版本]\r\n皮肤=蓝色\r\n"));
  IniFile ini(dir / "a.ini");
  EXPECT_EQ(ini.ReadString("版本", "皮肤", ""), "蓝色");
  ini.WriteString("版本", "皮肤", "黑色");
  EXPECT_EQ(ReadFile(dir / "a.ini"), Utf8ToGbk("[版本]\r\n皮肤=黑色\r\n"));
}

// The GBK bytes of 洹编长 (E4 A1 B1 E0 B3 A4) are also valid UTF-8 with
// characters past U+07FF: written as GBK, the file would read as UTF-8.
TEST(IniFileTest, GbkThatWouldReadAsUtf8IsWrittenWithABom) {
  TempDir dir;
  WriteFile(dir / "a.ini", Utf8ToGbk("[Version]\r\nSkinName=中\r\n"));
  IniFile(dir / "a.ini").WriteString("Version", "SkinName", "洹编长");
  EXPECT_EQ(IniFile(dir / "a.ini").ReadString("Version", "SkinName", ""), "洹编长");
  EXPECT_EQ(ReadFile(dir / "a.ini"), "\xEF\xBB\xBF[Version]\r\nSkinName=洹编长\r\n");
  // Found by the settings fuzz target: a write into [Config] of this file
  // must read back.
  const std::string found =
      "[Config]\ry=0\r\ney=0\r\ne=\"dl~_=\"d\nC\n\xEF\xBB\xBFng]\r\nKey=0il~\xEF\xCC\x05\n\n_";
  WriteFile(dir / "b.ini", found);
  IniFile(dir / "b.ini").WriteString("Config", "Key", "值");
  EXPECT_EQ(IniFile(dir / "b.ini").ReadString("Config", "Key", ""), "值");
  EXPECT_EQ(IniFile(dir / "b.ini").ReadString("Config", "ey", ""), "0");
}

TEST(IniFileTest, RefusedWriteNamesTheFileAndLeavesItWhole) {
  TempDir dir;
  const auto path = dir / "gone" / "config.ini";
  try {
    IniFile(path).WriteString("Version", "SkinName", "x");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
  }
}

TEST(ConfigTest, LoadersFillTheStores) {
  TempDir dir;
  Pkg sys, app;
  LoadConfig(dir.path(), sys);
  LoadLookupSettings(dir.path(), app);
  EXPECT_EQ(sys.GetStr("SkinName"), "");
  EXPECT_EQ(app.Count(), 3);
  EXPECT_FALSE(LookupSwitches::From(app).areaCode);

  WriteFile(dir / "config.ini", "[Version]\nSkinName=Lilian\nGETAREACODE=0x1\nGETPOSTCODE=2\nGETRUNCOMP=1\n");
  LoadConfig(dir.path(), sys);
  LoadLookupSettings(dir.path(), app);
  EXPECT_EQ(sys.GetStr("SkinName"), "Lilian");
  EXPECT_EQ(app.GetInt("GETPOSTCODE"), 2);  // stored as read
  auto sw = LookupSwitches::From(app);
  EXPECT_TRUE(sw.areaCode);
  EXPECT_FALSE(sw.postCode);
  EXPECT_TRUE(sw.runComp);
}

// The number check reaches the file only once it was switched on, so that
// the file of someone who never used it keeps the three switches alone.
TEST(ConfigTest, SettingsWriteTheNumberCheckOnlyOnceUsed) {
  struct Case {
    const char* before;
    LookupSwitches written;
    const char* after;
  };
  const Case cases[] = {
      {"", {true, false, true, false}, "[Version]\r\nGETAREACODE=1\r\nGETPOSTCODE=0\r\nGETRUNCOMP=1\r\n"},
      {"",
       {false, false, false, true},
       "[Version]\r\nGETAREACODE=0\r\nGETPOSTCODE=0\r\nGETRUNCOMP=0\r\nGETNUMCHECK=1\r\n"},
      {"[Version]\r\nGETNUMCHECK=1\r\n",
       {false, true, false, false},
       "[Version]\r\nGETNUMCHECK=0\r\nGETAREACODE=0\r\nGETPOSTCODE=1\r\nGETRUNCOMP=0\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (*c.before) WriteFile(dir / "config.ini", c.before);
    Settings(dir.path()).SetSwitches(c.written);
    EXPECT_EQ(ReadFile(dir / "config.ini"), c.after) << c.before;
    const LookupSwitches back = Settings(dir.path()).Switches();
    EXPECT_EQ(back.areaCode, c.written.areaCode);
    EXPECT_EQ(back.postCode, c.written.postCode);
    EXPECT_EQ(back.runComp, c.written.runComp);
    EXPECT_EQ(back.numberCheck, c.written.numberCheck);
  }
  TempDir dir;
  Settings(dir.path()).SetSkinName("蓝色经典");
  EXPECT_EQ(Settings(dir.path()).SkinName(), "蓝色经典");
}

}  // namespace
}  // namespace phoneloc
