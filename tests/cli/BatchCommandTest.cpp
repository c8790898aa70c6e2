#include "BatchCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Cli.h"
#include "frame/Codec.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::cli {
namespace {

struct Result {
  int code;
  std::string out, err;
};

class BatchCommandTest : public ::testing::Test {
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

TEST_F(BatchCommandTest, TextFileToATable) {
  test::WriteFile(dir_ / "list.TXT", Utf8ToGbk("13800138000\r\n0519-88888888\r\n"));
  Result r = Run({"batch", "--all", (dir_ / "list.TXT").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "手机\t归属地省份\t归属地城市\t城市区号\t邮政编码\t卡类型\n"
            "13800138000\t北京\t北京\t010\t100000\t中国移动\n"
            "0519-88888888\t江苏\t常州\t0519\t213000\t固话号码\n");
  EXPECT_EQ(r.err, "提示: 处理完成！共有数据2行\n");
}

TEST_F(BatchCommandTest, ColumnsFollowTheFlagsOrTheSettings) {
  test::WriteFile(dir_ / "config.ini", "[Version]\nGETPOSTCODE=1\n");
  EXPECT_EQ(Run({"batch", "-"}, "13800138000\n").out,
            "手机\t归属地省份\t归属地城市\t邮政编码\n13800138000\t北京\t北京\t100000\n");
  EXPECT_EQ(Run({"batch", "--card-type", "-"}, "13800138000\n").out,
            "手机\t归属地省份\t归属地城市\t卡类型\n13800138000\t北京\t北京\t中国移动\n");
}

TEST_F(BatchCommandTest, ExitCodes) {
  Result unsupported = Run({"batch", (dir_ / "list.csv").string()});
  EXPECT_EQ(unsupported.code, 1);
  EXPECT_NE(unsupported.err.find("list.csv"), std::string::npos);

  Result missing = Run({"batch", (dir_ / "none.xlsx").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.err.find("错误"), std::string::npos);
  EXPECT_EQ(missing.out, "");

  EXPECT_EQ(Run({"batch"}).code, 1);
  EXPECT_EQ(Run({"batch", "a.txt", "b.txt"}).code, 1);
}

}  // namespace
}  // namespace phoneloc::cli
