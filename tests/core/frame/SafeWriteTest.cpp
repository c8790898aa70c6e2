// Every file the program replaces (the settings, ad_info.ini, exports, an
// imported database) is written beside the old one and renamed over it: a
// folder that refuses the write or a disk that fills up midway must leave
// the old file whole and nothing else behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "frame/IniFile.h"
#include "lists/Export.h"
#include "lookup/DbImport.h"
#include "support/Confined.h"
#include "support/TempDir.h"
#include "web/AdInfo.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;

class SmallSource : public ExportSource {
 public:
  std::size_t ColumnCount() const override { return 2; }
  std::string_view Caption(std::size_t c) const override { return c == 0 ? "手机" : "归属地城市"; }
  std::size_t RowCount() const override { return 40; }
  std::string_view Cell(std::size_t, std::size_t c) const override { return c == 0 ? "13800138000" : "北京"; }
};

struct Writer {
  std::string what;
  std::string file;
  std::function<void(const fs::path& folder)> write;
};

std::vector<Writer> Writers() {
  static const SmallSource source;
  std::vector<Writer> w = {
      {"config.ini", "config.ini",
       [](const fs::path& d) { IniFile(d / "config.ini").WriteString("Version", "SkinName", "蓝色经典"); }},
      {"ad_info.ini", "ad_info.ini",
       [](const fs::path& d) { SaveAdInfo(d, "[21]\nUrl=http://127.0.0.1/a\nTitle=" + std::string(200, 'x') + "\n"); }},
      {"database import", "Data.mdb",
       [](const fs::path& d) { ImportLocationData({d / "rows.csv"}, d / "Data.mdb", std::string("2026-12-01")); }},
  };
  for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Xml, ExportFormat::Html,
                         ExportFormat::Xlsx, ExportFormat::Csv}) {
    const std::string name = "out" + std::string(ExportExtension(f));
    w.push_back({"export " + name, name, [f, name](const fs::path& d) { ExportTo(source, d / name, f); }});
  }
  return w;
}

// Runs the writer under the confinement and returns its error message, or
// "no error".
std::string Attempt(const Writer& w, const fs::path& folder, test::Confinement how) {
  return test::RunConfined(how, [&]() -> std::string {
    try {
      w.write(folder);
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
    return "no error";
  });
}

class SafeWriteTest : public ::testing::Test {
 protected:
  // The folder holds the old file of every writer and the import's source.
  void Fill() {
    for (const Writer& w : Writers()) test::WriteFile(dir_ / w.file, "old " + w.file + "\r\n");
    test::WriteFile(dir_ / "rows.csv", "NUM,PROVINCE,CITY\r\n1380013,北京,北京\r\n1391234,江苏,常州\r\n");
  }
  test::TempDir dir_;
};

TEST_F(SafeWriteTest, WritersWorkUnconfined) {
  Fill();
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    EXPECT_EQ(Attempt(w, dir_.path(), {}), "no error");
    EXPECT_NE(test::ReadFile(dir_ / w.file), "old " + w.file + "\r\n");
  }
}

TEST_F(SafeWriteTest, ReadOnlyFolderKeepsTheOldFiles) {
  Fill();
  test::OpenToEveryone(dir_.path());
  const fs::path sub = dir_ / "ro";
  fs::create_directory(sub);
  for (const Writer& w : Writers()) fs::copy_file(dir_ / w.file, sub / w.file);
  fs::copy_file(dir_ / "rows.csv", sub / "rows.csv");
  ::chmod(sub.c_str(), 0555);
  const std::string before = test::Snapshot(sub);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    std::string result = Attempt(w, sub, test::Confinement::Unprivileged());
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_NE(result.find((sub / w.file).string()), std::string::npos) << "names the file: " << result;
    EXPECT_EQ(test::Snapshot(sub), before);
  }
  ::chmod(sub.c_str(), 0755);
}

TEST_F(SafeWriteTest, FullDiskKeepsTheOldFiles) {
  Fill();
  const std::string before = test::Snapshot(dir_.path());
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    // Every new file is longer than this; the old ones are not touched.
    std::string result = Attempt(w, dir_.path(), test::Confinement::FullDisk(16));
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_EQ(test::Snapshot(dir_.path()), before);
  }
}

TEST_F(SafeWriteTest, SettingsWriteNamesTheFile) {
  test::OpenToEveryone(dir_.path());
  const fs::path sub = dir_ / "ro";
  fs::create_directory(sub);
  ::chmod(sub.c_str(), 0555);
  std::string result = Attempt(Writers()[0], sub, test::Confinement::Unprivileged());
  EXPECT_EQ(result, "error: Unable to write to " + (sub / "config.ini").string());
  EXPECT_FALSE(fs::exists(sub / "config.ini"));
  ::chmod(sub.c_str(), 0755);
}

}  // namespace
}  // namespace phoneloc
