#include "core/lookup/BatchRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestPaths.h"
#include "core/base/Codec.h"
#include "core/export/Export.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/Messages.h"

namespace phoneloc {
namespace {

using test::TempDir;
using test::WriteFile;

class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = test::OpenSampleCore(dir_.path(), host_.reporter);
    ASSERT_TRUE(core_);
    Switches(0, 0, 0);
  }
  void Switches(int a, int p, int r) {
    core_->AppParams().SetValue("GETAREACODE", a);
    core_->AppParams().SetValue("GETPOSTCODE", p);
    core_->AppParams().SetValue("GETRUNCOMP", r);
  }
  // The table as "v|v|v" lines.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < table_.RowCount(); ++r) {
      std::string line;
      for (std::size_t f = 0; f < table_.Fields().size(); ++f) {
        if (f) line += '|';
        line += table_.Value(r, f);
      }
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> n;
    for (const auto& f : table_.Fields()) n.push_back(f.Name);
    return n;
  }
  const RecordingReporter::Box& LastBox() { return host_.reporter.boxes.back(); }
  std::string Fixture(const char* name) { return std::string(PHONELOC_FIXTURES_DIR) + "/" + name; }

  TempDir dir_;
  test::FakeHost host_;
  std::unique_ptr<AppCore> core_;
  ResultTable table_;
};

TEST_F(BatchRunTest, MemoRunLooksUpEveryLine) {
  Switches(1, 1, 1);
  host_.memo = "13800138000\n\n0519-88888888\r\nnope\n";
  EXPECT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
  EXPECT_EQ(Names(), (std::vector<std::string>{"COL1", "PROVINCE", "CITY", "AREACODE", "POSTCODE", "RUNCOMP"}));
  EXPECT_EQ(table_.Fields()[0].Label, "手机");
  EXPECT_EQ(table_.PhoneField, "COL1");
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "13800138000|北京|北京|010|100000|中国移动",
                        "|||||",
                        "0519-88888888|江苏|常州|0519|213000|固话号码",
                        "nope|||||",
                    }));
  EXPECT_EQ(LastBox().text, texts::ListDone(4));
  EXPECT_EQ(LastBox().caption, "提示");
  EXPECT_EQ(LastBox().icon, BoxIcon::Information);
  EXPECT_EQ(host_.progressMax, 4);
  EXPECT_EQ(host_.maxProgressSeen, 4);
  EXPECT_EQ(host_.progress, 0);
  EXPECT_TRUE(host_.enabled);
  EXPECT_EQ(host_.updating, 0);
  EXPECT_EQ(host_.firstRowShown, 1);
}

TEST_F(BatchRunTest, SwitchesOffGiveOnlyProvinceAndCity) {
  host_.memo = "";
  RunBatch(*core_, table_, host_, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"COL1", "PROVINCE", "CITY"}));
  EXPECT_EQ(table_.RowCount(), 0u);
  EXPECT_EQ(LastBox().text, texts::ListDone(0));
  Switches(2, 0, 1);  // only exactly 1 is on
  RunBatch(*core_, table_, host_, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"COL1", "PROVINCE", "CITY", "RUNCOMP"}));
}

TEST_F(BatchRunTest, TextFilesInEveryEncodingGiveTheSameRows) {
  const std::string utf8 = "手机\r\n138一0013一8000\r\n13912345678";
  WriteFile(dir_ / "gbk.TXT", Utf8ToGbk(utf8));
  WriteFile(dir_ / "utf8.txt", utf8 + "\n");
  WriteFile(dir_ / "bom.Txt", "\xEF\xBB\xBF" + utf8);
  std::vector<std::string> first;
  for (const char* name : {"gbk.TXT", "utf8.txt", "bom.Txt"}) {
    ASSERT_EQ(RunBatch(*core_, table_, host_, (dir_ / name).string()), BatchOutcome::Done) << name;
    EXPECT_EQ(host_.memo, utf8 + (std::string(name) == "utf8.txt" ? "\n" : "")) << name;
    EXPECT_EQ(Rows().size(), 3u) << name;
    if (first.empty()) first = Rows();
    EXPECT_EQ(Rows(), first) << name;
  }
  EXPECT_EQ(first[1], "138一0013一8000|北京|北京");
}

TEST_F(BatchRunTest, UnsupportedOrUnreadableFilesKeepThePreviousResults) {
  host_.memo = "13800138000";
  RunBatch(*core_, table_, host_, "");
  const auto before = Rows();
  const std::size_t boxes = host_.reporter.boxes.size();

  test::WriteFile(dir_ / "list.doc", "13800138000\n");
  EXPECT_EQ(RunBatch(*core_, table_, host_, (dir_ / "list.doc").string()), BatchOutcome::Unsupported);
  EXPECT_EQ(host_.reporter.boxes.size(), boxes);

  std::filesystem::create_directory(dir_ / "folder.txt");
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir_ / "missing.txt").string(), "文件不存在"}, {(dir_ / "folder.txt").string(), "文件夹"},
      {(dir_ / "missing.xlsx").string(), ""},          {(dir_ / "missing.xls").string(), ""},
      {(dir_ / "missing.csv").string(), "文件不存在"}, {(dir_ / "missing.doc").string(), "文件不存在"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunBatch(*core_, table_, host_, c.path, OtherFiles::ByContent), BatchOutcome::ReadFailed) << c.path;
    EXPECT_EQ(LastBox().caption, "错误");
    EXPECT_EQ(LastBox().icon, BoxIcon::Error);
    EXPECT_NE(LastBox().text.find(c.path), std::string::npos) << LastBox().text;
    EXPECT_NE(LastBox().text.find(c.reason), std::string::npos) << LastBox().text;
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(host_.enabled);
  }
  EXPECT_NE(test::ReadFile(dir_ / "ErrorLog.txt").find("missing.txt"), std::string::npos);
}

// A file without extension is read as the list it holds; the memo's old
// lines must not run under the file's name.
TEST_F(BatchRunTest, NameWithoutExtensionIsReadAsAList) {
  host_.memo = "13800138000";
  test::WriteFile(dir_ / "numbers", "0519-88888888\r\n13912345678\r\n");
  EXPECT_EQ(RunBatch(*core_, table_, host_, (dir_ / "numbers").string()), BatchOutcome::Done);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0519-88888888|江苏|常州", "13912345678|江苏|常州"}));
  EXPECT_EQ(host_.memo, "0519-88888888\r\n13912345678\r\n");
}

TEST_F(BatchRunTest, LongValuesAreCutWithoutSplittingCharacters) {
  std::string line = std::string(99, '1') + "手机";
  host_.memo = line;
  RunBatch(*core_, table_, host_, "");
  EXPECT_EQ(table_.Value(0, 0), std::string(99, '1'));
}

TEST_F(BatchRunTest, ClosedLocationTableStillFinishesTheRun) {
  core_->SetLocations(nullptr);
  host_.memo = "13800138000\n13912345678";
  EXPECT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"13800138000||", "13912345678||"}));
  EXPECT_TRUE(host_.enabled);
}

// A worksheet given as rows of texts, written with the program's own
// writers so the test needs no spreadsheet tool.
class Sheet : public ExportSource {
 public:
  explicit Sheet(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  std::size_t ColumnCount() const override { return rows_[0].size(); }
  std::string_view Caption(std::size_t c) const override { return rows_[0][c]; }
  std::size_t RowCount() const override { return rows_.size() - 1; }
  std::string_view Cell(std::size_t r, std::size_t c) const override { return rows_[r + 1][c]; }

 private:
  std::vector<std::vector<std::string>> rows_;
};

TEST_F(BatchRunTest, WorkbookRunLooksUpTheRightmostPhoneColumn) {
  Switches(0, 0, 1);
  Sheet sheet({{"手机", "姓名", "手机"},
              {"1", "张三", "13800138000"},
              {"13800138000", "", "0519-88888888"},
              {"", "王五", ""}});
  for (const char* name : {"book.xlsx", "book.XLS"}) {
    const auto path = dir_ / name;
    ExportTo(sheet, path, std::string(name) == "book.xlsx" ? ExportFormat::Xlsx : ExportFormat::Xls);
    ASSERT_EQ(RunBatch(*core_, table_, host_, path.string()), BatchOutcome::Done) << name;
    EXPECT_EQ(Names(), (std::vector<std::string>{"COL1", "COL2", "COL3", "PROVINCE", "CITY", "RUNCOMP"}));
    EXPECT_EQ(table_.Fields()[2].Label, "手机");
    EXPECT_EQ(table_.PhoneField, "COL3");
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "1|张三|13800138000|北京|北京|中国移动",
                          "13800138000||0519-88888888|江苏|常州|固话号码",
                          "|王五||||",
                      })) << name;
    EXPECT_EQ(LastBox().text, texts::WorkbookDone(3));
    EXPECT_EQ(LastBox().caption, "提示");
    EXPECT_EQ(host_.progressMax, 3);
    EXPECT_TRUE(host_.enabled);
  }
}

TEST_F(BatchRunTest, SegmentGivesTheCardTypeOfAMissingPrefix) {
  // 1300000 has a row (济南); 1300001 has none, but 130 is China Unicom's.
  host_.memo = "13000001234\n130-0001-1234\n19212345678\n19412345678\n";
  Switches(1, 1, 1);
  EXPECT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "13000001234|山东|济南|0531|250000|中国联通",
                        "130-0001-1234|||||中国联通",
                        "19212345678|||||中国广电",
                        "19412345678|||||",  // 194 is no segment in use
                    }));
  EXPECT_EQ(table_.Match(1).kind, MatchKind::Segment);
  EXPECT_EQ(table_.Match(3).kind, MatchKind::None);
  // Without the card type column such a row shows nothing.
  Switches(1, 1, 0);
  RunBatch(*core_, table_, host_, "");
  EXPECT_EQ(Rows()[2], "19212345678||||");
  EXPECT_EQ(table_.Match(2).kind, MatchKind::Segment);

  // The workbook branch takes the same road.
  Switches(0, 0, 1);
  ExportTo(Sheet({{"手机"}, {"19212345678"}, {"13000001234"}}), dir_ / "seg.xlsx", ExportFormat::Xlsx);
  ASSERT_EQ(RunBatch(*core_, table_, host_, (dir_ / "seg.xlsx").string()), BatchOutcome::Done);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"19212345678|||中国广电", "13000001234|山东|济南|中国联通"}));
}

TEST_F(BatchRunTest, WorkbookHeadersThatAreNotExactlyPhoneAreNoPhoneColumn) {
  Sheet sheet({{" 手机", "手机 "}, {"13800138000", "13800138000"}});
  ExportTo(sheet, dir_ / "blank.xlsx", ExportFormat::Xlsx);
  RunBatch(*core_, table_, host_, (dir_ / "blank.xlsx").string());
  EXPECT_EQ(table_.PhoneField, "");
  EXPECT_EQ(Rows(), std::vector<std::string>{"13800138000|13800138000||"});
  EXPECT_EQ(LastBox().text, texts::WorkbookDone(1));
}

TEST_F(BatchRunTest, WorkbookFixtures) {
  // Numbers stored as numbers, without a header: copied, nothing looked up.
  RunBatch(*core_, table_, host_, Fixture("workbooks/no_header.xlsx"));
  EXPECT_EQ(table_.Fields()[0].Label, "13800138000");
  EXPECT_EQ(Rows(), std::vector<std::string>{"13900139000|李四||"});
  // A header row only.
  RunBatch(*core_, table_, host_, Fixture("workbooks/header_only.xls"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"COL1", "COL2", "PROVINCE", "CITY"}));
  EXPECT_EQ(table_.RowCount(), 0u);
  EXPECT_EQ(LastBox().text, texts::WorkbookDone(0));
  // A used range that starts at B2 is read from A1: no column is lost.
  RunBatch(*core_, table_, host_, Fixture("workbooks/headers.xlsx"));
  EXPECT_EQ(table_.InputFieldCount(), 5u);
  EXPECT_EQ(table_.RowCount(), 4u);
  EXPECT_EQ(table_.Value(1, 2), "13800138000");
  // Default Excel column width: 48 points.
  EXPECT_EQ(table_.Fields()[0].DisplayWidth, 48);
}

TEST_F(BatchRunTest, FormattedEmptyCellsFarAwayAddNoRowsOrColumns) {
  // Formatted at XFD1048576 (and the dimension says A1:XFD1048576): one
  // data row of one column, not a table of 17 billion cells.
  for (const char* name : {"workbooks/far_styled_cell.xlsx", "workbooks/far_blank.xls"}) {
    ASSERT_EQ(RunBatch(*core_, table_, host_, Fixture(name)), BatchOutcome::Done) << name;
    EXPECT_EQ(table_.InputFieldCount(), 1u) << name;
    EXPECT_EQ(Rows(), std::vector<std::string>{"13800138000|北京|北京"}) << name;
  }
}

TEST_F(BatchRunTest, SkippedWorkbookRecordsAreLogged) {
  ASSERT_EQ(RunBatch(*core_, table_, host_, Fixture("workbooks/faulty_records.xls")), BatchOutcome::Done);
  EXPECT_EQ(table_.RowCount(), 10u);
  std::string log = test::ReadFile(dir_ / "ErrorLog.txt");
  EXPECT_NE(log.find("faulty_records.xls: record 0x041E at offset "), std::string::npos) << log;
  EXPECT_NE(log.find("faulty_records.xls: record 0x0204 at offset "), std::string::npos) << log;
}

TEST_F(BatchRunTest, DamagedWorkbookKeepsThePreviousResults) {
  host_.memo = "13800138000";
  RunBatch(*core_, table_, host_, "");
  for (const char* name : {"workbooks/truncated.xlsx", "workbooks/not_a_zip.xlsx", "workbooks/truncated.xls"}) {
    EXPECT_EQ(RunBatch(*core_, table_, host_, Fixture(name)), BatchOutcome::ReadFailed) << name;
    EXPECT_EQ(LastBox().caption, "错误");
    EXPECT_EQ(Rows(), std::vector<std::string>{"13800138000|北京|北京"});
  }
}

// A CSV table goes the road of a workbook: the header row names the
// columns, "手机" is looked up, the other columns are copied.
TEST_F(BatchRunTest, CsvTableRunsLikeAWorkbook) {
  test::WriteFile(dir_ / "list.CSV",
                  Utf8ToGbk("姓名,手机,备注\r\n\"王,五\",13800138000,\"老\"\"客户\"\"\"\r\n李四,0519-88888888,\r\n"));
  ASSERT_EQ(RunBatch(*core_, table_, host_, (dir_ / "list.CSV").string()), BatchOutcome::Done);
  EXPECT_EQ(Names(), (std::vector<std::string>{"COL1", "COL2", "COL3", "PROVINCE", "CITY"}));
  EXPECT_EQ(table_.Fields()[1].Label, "手机");
  EXPECT_EQ(table_.PhoneField, "COL2");
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"王,五|13800138000|老\"客户\"|北京|北京", "李四|0519-88888888||江苏|常州"}));
  EXPECT_EQ(LastBox().text, texts::WorkbookDone(2));
  EXPECT_TRUE(host_.enabled);
  EXPECT_EQ(host_.updating, 0);
}

TEST_F(BatchRunTest, CsvWithoutPhoneColumnAsksWhichOneHoldsTheNumbers) {
  struct Asking : test::FakeHost {
    int ChoosePhoneColumn(const std::vector<std::string>& c) override {
      captions = c;
      return answer;
    }
    std::vector<std::string> captions;
    int answer = 1;
  } host;
  test::WriteFile(dir_ / "list.csv", "\xEF\xBB\xBF姓名;电话\n王;13800138000\n");
  ASSERT_EQ(RunBatch(*core_, table_, host, (dir_ / "list.csv").string()), BatchOutcome::Done);
  EXPECT_EQ(host.captions, (std::vector<std::string>{"姓名", "电话"}));
  EXPECT_EQ(table_.PhoneField, "COL2");
  EXPECT_EQ(Rows(), std::vector<std::string>{"王|13800138000|北京|北京"});
  // Cancelled: the results stay as they were.
  host.answer = kStopRun;
  test::WriteFile(dir_ / "other.csv", "a,b\n1,2\n");
  EXPECT_EQ(RunBatch(*core_, table_, host, (dir_ / "other.csv").string()), BatchOutcome::Stopped);
  EXPECT_EQ(Rows(), std::vector<std::string>{"王|13800138000|北京|北京"});
}

// Files whose name does not say what they hold ("所有文件"): the content
// decides, and what cannot be read is said, never passed over.
TEST_F(BatchRunTest, OtherFilesAreReadByTheirContent) {
  ExportTo(Sheet({{"手机"}, {"13800138000"}}), dir_ / "book.xlsx", ExportFormat::Xlsx);
  ExportTo(Sheet({{"手机"}, {"13912345678"}}), dir_ / "book.xls", ExportFormat::Xls);
  std::filesystem::copy_file(dir_ / "book.xlsx", dir_ / "book_xlsx.dat");
  std::filesystem::copy_file(dir_ / "book.xls", dir_ / "book_xls.bin");
  test::WriteFile(dir_ / "table.dat", "姓名\t手机\n王\t0519-88888888\n");
  test::WriteFile(dir_ / "list.dat", "13800138000\n13912345678\n");
  test::WriteFile(dir_ / "noext", "手机\n13800138000\n");
  struct Case {
    const char* file;
    std::vector<std::string> rows;
  } cases[] = {
      {"book_xlsx.dat", {"13800138000|北京|北京"}},  {"book_xls.bin", {"13912345678|江苏|常州"}},
      {"table.dat", {"王|0519-88888888|江苏|常州"}}, {"list.dat", {"13800138000|北京|北京", "13912345678|江苏|常州"}},
      {"noext", {"13800138000|北京|北京"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RunBatch(*core_, table_, host_, (dir_ / c.file).string(), OtherFiles::ByContent), BatchOutcome::Done)
        << c.file;
    EXPECT_EQ(Rows(), c.rows) << c.file;
  }
  const auto before = Rows();
  test::WriteFile(dir_ / "picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  test::WriteFile(dir_ / "archive.zip", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(40, 'x'));
  test::WriteFile(dir_ / "empty.dat", "");
  struct Refused {
    const char* file;
    const char* reason;
  } refused[] = {
      {"picture.png", "不是文本文件"},
      {"archive.zip", "无法读取文件"},
      {"empty.dat", "文件是空的"},
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(RunBatch(*core_, table_, host_, (dir_ / c.file).string(), OtherFiles::ByContent),
              BatchOutcome::ReadFailed)
        << c.file;
    EXPECT_EQ(LastBox().caption, "错误") << c.file;
    EXPECT_NE(LastBox().text.find(c.reason), std::string::npos) << c.file << ": " << LastBox().text;
    EXPECT_EQ(Rows(), before) << c.file;
  }
}

// The window reads such a file as a job of its own and hands over the bytes
// or what the reading threw: the run ends as one that read them itself.
TEST_F(BatchRunTest, BytesReadElsewhereRunAsTheFileWould) {
  test::WriteFile(dir_ / "list.dat", "手机,备注\n13800138000,a\n");
  const std::string path = (dir_ / "list.dat").string();
  ASSERT_TRUE(IsReadByContent(path));
  EXPECT_FALSE(IsReadByContent((dir_ / "a.TXT").string()));
  EXPECT_FALSE(IsReadByContent((dir_ / "a.csv").string()));
  EXPECT_FALSE(IsReadByContent(""));
  ASSERT_EQ(RunBytesBatch(*core_, table_, host_, path, ReadBatchBytes(path), nullptr), BatchOutcome::Done);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"13800138000|a|北京|北京"}));

  const auto before = Rows();
  const std::string missing = (dir_ / "gone.dat").string();
  std::exception_ptr error;
  try {
    ReadBatchBytes(missing);
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(RunBytesBatch(*core_, table_, host_, missing, {}, error), BatchOutcome::ReadFailed);
  EXPECT_EQ(LastBox().caption, "错误");
  EXPECT_NE(LastBox().text.find("文件不存在"), std::string::npos) << LastBox().text;
  EXPECT_EQ(Rows(), before);
}

}  // namespace
}  // namespace phoneloc
