#include "cli/BatchCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliCommon.h"
#include "core/base/Codec.h"
#include "core/export/Export.h"
#include "core/base/InputFile.h"
#include "support/CliRunner.h"
#include "support/Messages.h"

namespace phoneloc::cli {
namespace {

using Result = test::CliResult;

class BatchCommandTest : public test::CliTest {};

TEST_F(BatchCommandTest, TextFileToATable) {
  test::WriteFile(dir_ / "list.TXT", Utf8ToGbk("13800138000\r\n0519-88888888\r\n"));
  Result r = Run({"batch", "--all", (dir_ / "list.TXT").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "手机\t归属地省份\t归属地城市\t城市区号\t邮政编码\t卡类型\n"
            "13800138000\t北京\t北京\t010\t100000\t中国移动\n"
            "0519-88888888\t江苏\t常州\t0519\t213000\t固话号码\n");
  EXPECT_EQ(r.err, "提示: " + texts::ListDone(2) + "\n");
}

// A workbook whose numbers stand under another caption than 手机.
class PhoneBook : public ExportSource {
 public:
  std::size_t ColumnCount() const override { return 2; }
  std::string_view Caption(std::size_t c) const override { return c == 0 ? "姓名" : "电话"; }
  std::size_t RowCount() const override { return 1; }
  std::string_view Cell(std::size_t, std::size_t c) const override { return c == 0 ? "王" : "13800138000"; }
};

TEST_F(BatchCommandTest, ColumnOptionNamesTheNumbersWhenNoneIsHeaded手机) {
  ExportTo(PhoneBook(), dir_ / "book.xls", ExportFormat::Xls);
  const std::string book = (dir_ / "book.xls").string();
  Result named = Run({"batch", "--column", "电话", book});
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.out, "姓名\t电话\t归属地省份\t归属地城市\n王\t13800138000\t北京\t北京\n");
  EXPECT_EQ(named.err.find("warning"), std::string::npos);
  // Without it, or with a caption that is not there: the rows without
  // locations, as before, and a warning.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batch", book}, std::vector<std::string>{"batch", "--column=手机号", book}}) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "姓名\t电话\t归属地省份\t归属地城市\n王\t13800138000\t\t\n");
    EXPECT_NE(r.err.find("warning: no column is headed 手机"), std::string::npos) << r.err;
  }
}

// A CSV table is read like a workbook: its header row is the captions, the
// numbers under "手机" (or --column) are looked up, the rest is copied.
TEST_F(BatchCommandTest, CsvTableToATable) {
  test::WriteFile(
      dir_ / "list.csv",
      "\xEF\xBB\xBF序号,手机,地址\r\n1,13800138000,\"北京,\"\"朝阳\"\"\"\r\n2,0519-88888888,\"常州\r\n新北\"\r\n");
  Result r = Run({"batch", (dir_ / "list.csv").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "序号\t手机\t地址\t归属地省份\t归属地城市\n"
            "1\t13800138000\t北京,\"朝阳\"\t北京\t北京\n"
            "2\t0519-88888888\t常州  新北\t江苏\t常州\n");
  EXPECT_EQ(r.err, "提示: " + texts::WorkbookDone(2) + "\n");

  test::WriteFile(dir_ / "book.csv", Utf8ToGbk("姓名;电话\n王;13800138000\n"));
  Result named = Run({"batch", "--column", "电话", (dir_ / "book.csv").string()});
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.out, "姓名\t电话\t归属地省份\t归属地城市\n王\t13800138000\t北京\t北京\n");

  Result missing = Run({"batch", (dir_ / "none.csv").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("文件不存在"), std::string::npos) << missing.err;
}

// A list saved without an extension is read like a .txt list: its rows
// reach the output file instead of an empty table.
TEST_F(BatchCommandTest, FileWithoutExtensionIsReadAsAList) {
  test::WriteFile(dir_ / "numbers", "13800138000\n0519-88888888\n");
  test::WriteFile(dir_ / "out.txt", "the previous export");
  Result r = Run({"batch", (dir_ / "numbers").string(), "-o", (dir_ / "out.txt").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "提示: " + texts::ListDone(2) + "\n");
  const std::string written = DecodeText(test::ReadFile(dir_ / "out.txt"));
  EXPECT_NE(written.find("13800138000"), std::string::npos) << written;
  EXPECT_NE(written.find("常州"), std::string::npos) << written;
}

// Standard input is read with the limit of a list file (1 GB), shown here
// with a smaller one.
TEST(ReadAllInputTest, StopsPastTheLimit) {
  std::istringstream fits("0123456789"), over("0123456789!");
  EXPECT_EQ(ReadAllInput(fits, 10), "0123456789");
  try {
    ReadAllInput(over, 10);
    FAIL() << "no error";
  } catch (const InputFileError& e) {
    EXPECT_EQ(e.Kind(), InputFailure::TooBig);
    EXPECT_NE(e.Reason().find("文件太大"), std::string::npos);
  }
}

TEST_F(BatchCommandTest, ColumnsFollowTheFlagsOrTheSettings) {
  test::WriteFile(dir_ / "config.ini", "[Version]\nGETPOSTCODE=1\n");
  EXPECT_EQ(Run({"batch", "-"}, "13800138000\n").out,
            "手机\t归属地省份\t归属地城市\t邮政编码\n13800138000\t北京\t北京\t100000\n");
  EXPECT_EQ(Run({"batch", "--card-type", "-"}, "13800138000\n").out,
            "手机\t归属地省份\t归属地城市\t卡类型\n13800138000\t北京\t北京\t中国移动\n");
}

TEST_F(BatchCommandTest, ExitCodes) {
  test::WriteFile(dir_ / "list.doc", "13800138000\n");
  Result unsupported = Run({"batch", (dir_ / "list.doc").string()});
  EXPECT_EQ(unsupported.code, 1);
  EXPECT_NE(unsupported.err.find("list.doc"), std::string::npos);
  EXPECT_NE(unsupported.err.find(".csv"), std::string::npos) << unsupported.err;
  EXPECT_EQ(unsupported.out, "");

  Result missing = Run({"batch", (dir_ / "none.xlsx").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("错误"), std::string::npos);
  EXPECT_EQ(missing.out, "");

  EXPECT_EQ(Run({"batch"}).code, 1);
  EXPECT_EQ(Run({"batch", "a.txt", "b.txt"}).code, 1);
}

TEST_F(BatchCommandTest, OutputFileInTheFormatItsExtensionNames) {
  test::WriteFile(dir_ / "list.txt", "13800138000\n0519-88888888\n");
  Result r = Run({"batch", "--card-type", (dir_ / "list.txt").string(), "-o", (dir_ / "out.txt").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "提示: " + texts::ListDone(2) + "\n");
  // Padded to each column's widest text (a Chinese character counts two),
  // then two blanks.
  EXPECT_EQ(test::ReadFile(dir_ / "out.txt"),
            "手机           归属地省份  归属地城市  卡类型    \r\n"
            "13800138000    北京        北京        中国移动  \r\n"
            "0519-88888888  江苏        常州        固话号码  \r\n");

  r = Run({"batch", "-", "--output=" + (dir_ / "out.csv").string()}, "13800138000\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir_ / "out.csv"),
            "\xEF\xBB\xBF手机,归属地省份,归属地城市\r\n13800138000,北京,北京\r\n");
}

TEST_F(BatchCommandTest, OutputNamesAreResolvedAsInTheWindow) {
  test::WriteFile(dir_ / "list.txt", "13800138000\n");
  EXPECT_EQ(Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / "page.htm").string()}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "page.html"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "page.htm"));
  EXPECT_NE(test::ReadFile(dir_ / "page.html").find("<td sdnum=\"2052;0;@\">13800138000</td>"), std::string::npos);

  EXPECT_EQ(Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / "r.TXT").string()}).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "r.txt"));

  EXPECT_EQ(Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / "book.xlsx").string()}).code, 0);
  EXPECT_EQ(test::ReadFile(dir_ / "book.xlsx").substr(0, 2), "PK");
  EXPECT_EQ(Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / "book.xls").string()}).code, 0);
  EXPECT_EQ(test::ReadFile(dir_ / "book.xls").substr(0, 4), "\xD0\xCF\x11\xE0");
}

TEST_F(BatchCommandTest, UnknownOutputTypeIsAnErrorBeforeTheRun) {
  test::WriteFile(dir_ / "list.txt", "13800138000\n");
  for (const char* name : {"out.doc", "out", "out.xls.bak"}) {
    SCOPED_TRACE(name);
    Result r = Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / name).string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("unknown export type"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("处理完成"), std::string::npos) << "the batch must not run";
    EXPECT_FALSE(std::filesystem::exists(dir_ / name));
  }
  EXPECT_EQ(Run({"batch", (dir_ / "list.txt").string(), "-o"}).code, 1);
}

TEST_F(BatchCommandTest, FailedExportKeepsTheOldFile) {
  test::WriteFile(dir_ / "list.txt", "13800138000\n");
  Result r = Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / "no-such-folder" / "out.csv").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
  // A folder where the file should go stays as it was.
  std::filesystem::create_directory(dir_ / "taken.csv");
  test::WriteFile(dir_ / "taken.csv" / "keep", "x");
  EXPECT_EQ(Run({"batch", (dir_ / "list.txt").string(), "-o", (dir_ / "taken.csv").string()}).code, 2);
  EXPECT_EQ(test::ReadFile(dir_ / "taken.csv" / "keep"), "x");
}

TEST_F(BatchCommandTest, DedupKeepsFirstOccurrencesAndReportsTheCount) {
  Result r = Run({"batch", "--dedup", "-"}, "13800138000\n13912345678\n13800138000\n\n\n13912345678\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "手机\t归属地省份\t归属地城市\n13800138000\t北京\t北京\n13912345678\t江苏\t常州\n\t\t\n");
  EXPECT_EQ(r.err, "提示: " + texts::ListDone(6) + "\n提示: " + texts::DedupDone(3) + "\n");

  r = Run({"batch", "--dedup", "-", "-o", (dir_ / "d.csv").string()}, "a1\nA1\nb\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir_ / "d.csv"), "\xEF\xBB\xBF手机,归属地省份,归属地城市\r\na1,,\r\nb,,\r\n");
  EXPECT_NE(r.err.find(texts::DedupDone(1)), std::string::npos);

  r = Run({"batch", "-"}, "13800138000\n13800138000\n");
  EXPECT_EQ(r.err.find("去重"), std::string::npos) << "no de-duplication unless asked";
}

TEST_F(BatchCommandTest, DedupNumberComparesTheCleanedNumbers) {
  const std::string input = "138 0013 8000\n13800138000\n+8613800138000\n008613800138000\n13912345678\n139-1234-5678\n";
  Result r = Run({"batch", "--dedup-number", "-"}, input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "手机\t归属地省份\t归属地城市\n138 0013 8000\t北京\t北京\n13912345678\t江苏\t常州\n");
  EXPECT_EQ(r.err, "提示: " + texts::ListDone(6) + "\n提示: " + texts::DedupDone(4) + "\n");

  // Both: the text pass first, then the number pass on what it left.
  r = Run({"batch", "--dedup", "--dedup-number", "-"}, "13800138000\n13800138000\n138-0013-8000\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "手机\t归属地省份\t归属地城市\n13800138000\t北京\t北京\n");
  EXPECT_EQ(r.err,
            "提示: " + texts::ListDone(3) + "\n提示: " + texts::DedupDone(1) + "\n提示: " + texts::DedupDone(1) + "\n");

  // The text comparison alone keeps the spellings apart.
  EXPECT_EQ(Run({"batch", "--dedup", "-"}, input).out.size(), Run({"batch", "-"}, input).out.size());

  // Without a phone column there is nothing to compare: usage, no output.
  ExportTo(PhoneBook(), dir_ / "book.xls", ExportFormat::Xls);
  r = Run({"batch", "--dedup-number", (dir_ / "book.xls").string(), "-o", (dir_ / "kept.csv").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("未正确获得去重号码列！"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "kept.csv"));
}

TEST_F(BatchCommandTest, CardTypeOfTheSegmentInTheTableTheFileAndTheCounts) {
  // 1300001 has no row; 130 is China Unicom's segment.
  const std::string input = "13000011234\n13800138000\n19412345678\n";
  Result r = Run({"batch", "--all", "--stats", "-", "-o", (dir_ / "seg.csv").string()}, input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::ReadFile(dir_ / "seg.csv"),
            "\xEF\xBB\xBF手机,归属地省份,归属地城市,城市区号,邮政编码,卡类型\r\n"
            "13000011234,,,,,中国联通\r\n"
            "13800138000,北京,北京,010,100000,中国移动\r\n"
            "19412345678,,,,,\r\n");
  EXPECT_NE(r.err.find("  手机号码                         1    33.3%\n"
                       "  固话号码                         0     0.0%\n"
                       "  仅知卡类型                       1    33.3%\n"
                       "  未查到                           1    33.3%\n"
                       "按省份\n"
                       "  北京                             1   100.0%\n"
                       "按卡类型\n"
                       "  中国移动                         1    50.0%\n"
                       "  中国联通                         1    50.0%\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Run({"batch", "--card-type", "-"}, "13000011234\n").out,
            "手机\t归属地省份\t归属地城市\t卡类型\n13000011234\t\t\t中国联通\n");
}

TEST_F(BatchCommandTest, StatsPrintsTheCountsOnStandardError) {
  const std::string input = "13800138000\n13800138000\n18907551234\n0755-88888888\nabc\n";
  Result r = Run({"batch", "--stats", "--dedup", "-"}, input);
  EXPECT_EQ(r.code, 0) << r.err;
  // The table goes to standard output as without --stats.
  EXPECT_EQ(r.out, Run({"batch", "--dedup", "-"}, input).out);
  // The counts are those of the rows kept.
  const std::string summaries = "提示: " + texts::ListDone(5) + "\n提示: " + texts::DedupDone(1) + "\n";
  EXPECT_EQ(r.err, summaries +
                       "统计\n"
                       "  总行数                           4   100.0%\n"
                       "  手机号码                         2    50.0%\n"
                       "  固话号码                         1    25.0%\n"
                       "  仅知卡类型                       0     0.0%\n"
                       "  未查到                           1    25.0%\n"
                       "按省份\n"
                       "  广东                             2    66.7%\n"
                       "  北京                             1    33.3%\n"
                       "按卡类型\n"
                       "  中国电信                         1    33.3%\n"
                       "  中国移动                         1    33.3%\n"
                       "  固话号码                         1    33.3%\n"
                       "城市（前20）\n"
                       "  深圳                             2    66.7%\n"
                       "  北京                             1    33.3%\n");

  // With an export, and for an empty batch.
  r = Run({"batch", "--stats", "-", "-o", (dir_ / "s.csv").string()}, "13800138000\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("  手机号码                         1   100.0%\n"), std::string::npos) << r.err;
  r = Run({"batch", "--stats", "-"}, "");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("  未查到                           0     0.0%\n按省份\n  （无）\n"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace phoneloc::cli

namespace phoneloc::cli {
namespace {

class BatchCheckSplitTest : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows()); }
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = cli::Run(args, Streams{in, out, err}, dir_.path());
    return {code, out.str(), err.str()};
  }
  test::TempDir dir_;
};

TEST_F(BatchCheckSplitTest, CheckAddsItsColumnAndItsCounts) {
  const std::string input = "13800138000\n0755-88888888\n95588\n1380013800\n14212345678\nabc\n";
  Result r = Run({"batch", "--check", "--stats", "-"}, input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "手机\t归属地省份\t归属地城市\t号码检查\n"
            "13800138000\t北京\t北京\t手机\n"
            "0755-88888888\t广东\t深圳\t固话\n"
            "95588\t\t\t服务号码\n"
            "1380013800\t北京\t北京\t位数不对\n"  // found by its prefix all the same
            "14212345678\t\t\t号段不存在\n"
            "abc\t\t\t无效\n");
  EXPECT_NE(r.err.find("号码检查\n"
                       "  手机                             1    16.7%\n"
                       "  固话                             1    16.7%\n"),
            std::string::npos)
      << r.err;
  // Without --check nothing changes, whatever config.ini says.
  test::WriteFile(dir_ / "config.ini", "[Version]\r\nGETNUMCHECK=1\r\n");
  Result plain = Run({"batch", "--stats", "-"}, input);
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "手机\t归属地省份\t归属地城市");
  EXPECT_EQ(plain.err.find("号码检查"), std::string::npos);
}

TEST_F(BatchCheckSplitTest, SplitWritesAFilePerGroup) {
  const std::string input = "13800138000\n18907551234\n13912345678\n13307551234\nabc\n13800138001\n";
  const std::string out = (dir_ / "名单.csv").string();
  Result r = Run({"batch", "--split", "province", "-o", out, "-"}, input);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(test::ReadFile(dir_ / "名单-北京.csv"),
            "\xEF\xBB\xBF手机,归属地省份,归属地城市\r\n13800138000,北京,北京\r\n13800138001,北京,北京\r\n");
  EXPECT_EQ(test::ReadFile(dir_ / "名单-广东.csv"),
            "\xEF\xBB\xBF手机,归属地省份,归属地城市\r\n18907551234,广东,深圳\r\n13307551234,广东,东莞\r\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "名单-江苏.csv"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "名单-未知.csv"));
  EXPECT_NE(r.err.find("4 groups written to 4 files beside"), std::string::npos) << r.err;

  // The same rows split into one workbook give the same result as sheets.
  Result book = Run({"batch", "--split=card-type", "--card-type", "-o", (dir_ / "卡.xlsx").string(), "-"}, input);
  EXPECT_EQ(book.code, 0) << book.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "卡.xlsx"));
  EXPECT_NE(book.err.find("3 groups written to"), std::string::npos) << book.err;  // 中国移动, 中国电信, 未知
}

TEST_F(BatchCheckSplitTest, SplitMistakesAreUsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"batch", "--split", "carrier", "-o", (dir_ / "a.csv").string(), "-"},
        std::vector<std::string>{"batch", "--split", "city", "-"}}) {
    Result r = Run(args, "13800138000\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--split"), std::string::npos) << r.err;
  }
  // A name that cannot be written: refused, nothing written.
  std::filesystem::create_directory(dir_ / "名单-北京.csv");
  Result r = Run({"batch", "--split", "province", "-o", (dir_ / "名单.csv").string(), "-"}, "13800138000\nabc\n");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("无法写入文件"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "名单-未知.csv"));
}

}  // namespace
}  // namespace phoneloc::cli
