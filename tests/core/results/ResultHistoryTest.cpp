#include "core/results/ResultHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/lookup/LookupNumber.h"
#include "core/results/Dedup.h"
#include "core/results/Relookup.h"
#include "core/results/Statistics.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

// A location table of these rows: NUM, PROVINCE, CITY, AREACODE, POSTCODE, RUNCOMP.
std::shared_ptr<const LocationTable> TableOf(const std::vector<std::vector<std::string_view>>& rows) {
  auto table = std::make_shared<LocationTable>();
  LocationTable::Builder b(*table);
  b.Columns({"NUM", "PROVINCE", "CITY", "AREACODE", "POSTCODE", "RUNCOMP"});
  for (const auto& r : rows) b.Row(r.data());
  b.Finish();
  return table;
}

// The rows as "name|phone|province|city|check" lines.
std::vector<std::string> Lines(const ResultTable& t) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < t.RowCount(); ++r) {
    std::string line;
    for (std::size_t f = 0; f < t.Fields().size(); ++f) {
      if (f) line += '|';
      line += t.Value(r, f);
    }
    out.push_back(line);
  }
  return out;
}

class ResultHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = TableOf({{"1380013", "北京", "北京", "010", "100000", "中国移动"},
                    {"1391234", "江苏", "常州", "0519", "213000", "中国移动"},
                    {"1860000", "广东", "深圳", "0755", "518000", "中国联通"}});
    table_.AddInputField("COL1", "姓名", 100);
    table_.AddInputField("COL2", "手机", 100);
    table_.PhoneField = "COL2";
    table_.AddLocationColumns(LookupSwitches{false, false, false, true});
    table_.Open(old_);
    const std::pair<const char*, const char*> rows[] = {
        {"甲", "13800138000"}, {"乙", "13912345678"}, {"丙", "13800138000"},
        {"丁", "18600001111"}, {"戊", "12345"},       {"己", "13912345678"},
    };
    for (const auto& [name, phone] : rows) {
      const std::string_view cells[] = {name, phone};
      table_.AppendRow(cells, LookupNumber(*old_, phone));
    }
    history_.Clear();
  }

  std::shared_ptr<const LocationTable> old_;
  ResultTable table_;
  ResultHistory history_;
};

TEST_F(ResultHistoryTest, UndoAndRedoOfRemovalsRestoreRowsValuesAndOrder) {
  const std::vector<std::string> batch = Lines(table_);
  ASSERT_EQ(RemoveDuplicateRows(table_, 1, &history_), 2u);
  const std::vector<std::string> deduplicated = Lines(table_);
  // Rows 0 and 2 of what is left: not neighbours, and one at each end.
  history_.AddRemoval(table_.RemoveRows({true, false, true, false}));
  const std::vector<std::string> deleted = Lines(table_);
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(history_.StepCount(), 2u);

  ASSERT_TRUE(history_.Undo(table_));
  EXPECT_EQ(Lines(table_), deduplicated);
  ASSERT_TRUE(history_.Undo(table_));
  EXPECT_EQ(Lines(table_), batch);
  EXPECT_FALSE(history_.CanUndo());
  EXPECT_FALSE(history_.Undo(table_));

  ASSERT_TRUE(history_.Redo(table_));
  EXPECT_EQ(Lines(table_), deduplicated);
  ASSERT_TRUE(history_.Redo(table_));
  EXPECT_EQ(Lines(table_), deleted);
  EXPECT_FALSE(history_.Redo(table_));

  // Undone twice, then a new step: nothing is left to redo.
  history_.Undo(table_);
  history_.Undo(table_);
  history_.AddRemoval(table_.RemoveRows({false, false, false, false, false, true}));
  EXPECT_FALSE(history_.CanRedo());
  history_.Undo(table_);
  EXPECT_EQ(Lines(table_), batch);
}

TEST_F(ResultHistoryTest, RevisionNamesTheStateAcrossUndoAndRedo) {
  const std::uint64_t batch = history_.Revision();
  history_.AddRemoval(table_.RemoveRows({true}));
  const std::uint64_t afterDelete = history_.Revision();
  EXPECT_NE(afterDelete, batch);
  history_.Undo(table_);
  EXPECT_EQ(history_.Revision(), batch);
  history_.Redo(table_);
  EXPECT_EQ(history_.Revision(), afterDelete);
  // Another step from the same state is another state.
  history_.Undo(table_);
  history_.AddRemoval(table_.RemoveRows({false, true}));
  EXPECT_NE(history_.Revision(), afterDelete);
  EXPECT_NE(history_.Revision(), batch);
  // A new result never takes a revision seen before.
  history_.Clear();
  EXPECT_NE(history_.Revision(), batch);
  EXPECT_NE(history_.Revision(), afterDelete);
}

TEST_F(ResultHistoryTest, AnUndoneRemovalKeepsOnlyThePositions) {
  history_.AddRemoval(table_.RemoveRows({true, true, true}));
  const std::size_t holding = history_.Bytes();
  history_.Undo(table_);
  EXPECT_LT(history_.Bytes(), holding);
  history_.Redo(table_);
  EXPECT_EQ(table_.RowCount(), 3u);
  EXPECT_EQ(table_.Value(0, 0), "丁");
}

TEST_F(ResultHistoryTest, RelookupShowsTheNewDataCountsChangedRowsAndUndoes) {
  // The same prefixes in another order; two places changed, one not.
  auto fresh = TableOf({{"1860000", "广东", "深圳", "0755", "518000", "中国联通"},
                        {"1391234", "四川", "西昌", "0834", "615000", "中国移动"},
                        {"1380013", "河南", "郑州", "0371", "450000", "中国移动"}});
  const std::vector<std::string> before = Lines(table_);
  std::weak_ptr<const LocationTable> oldTable = old_;
  old_.reset();

  ASSERT_TRUE(LookedUpElsewhere(table_, fresh));
  // 甲, 乙, 丙 and 己 changed; 丁 lies on another row now but reads the same;
  // 戊 is no mobile number in either.
  EXPECT_EQ(RelookupRows(table_, fresh, history_), 4u);
  EXPECT_FALSE(LookedUpElsewhere(table_, fresh));
  EXPECT_EQ(Lines(table_), (std::vector<std::string>{"甲|13800138000|河南|郑州|手机", "乙|13912345678|四川|西昌|手机",
                                                     "丙|13800138000|河南|郑州|手机", "丁|18600001111|广东|深圳|手机",
                                                     before[4], "己|13912345678|四川|西昌|手机"}));
  // The undo step holds the table the result was looked up with.
  EXPECT_FALSE(oldTable.expired());
  ASSERT_TRUE(history_.Undo(table_));
  EXPECT_EQ(Lines(table_), before);
  EXPECT_EQ(table_.Locations(), oldTable.lock().get());
  ASSERT_TRUE(history_.Redo(table_));
  EXPECT_EQ(table_.Value(0, 2), "河南");
  // Once no step and no result need it, the old table goes.
  history_.Clear();
  EXPECT_TRUE(oldTable.expired());
}

TEST_F(ResultHistoryTest, StatisticsCountWhatTheRowsShowAfterEachStep) {
  auto fresh = TableOf({{"1380013", "广东", "阳江", "0662", "529500", "中国移动"},
                        {"1391234", "广东", "深圳", "0755", "518000", "中国移动"},
                        {"1860000", "广东", "深圳", "0755", "518000", "中国联通"}});
  auto provinceCount = [this](std::string_view province) {
    for (const auto& p : CountTable(table_).Provinces)
      if (p.Value == province) return p.Count;
    return std::size_t{0};
  };
  EXPECT_EQ(provinceCount("广东"), 1u);
  RelookupRows(table_, fresh, history_);
  EXPECT_EQ(provinceCount("广东"), 5u);
  history_.Undo(table_);
  EXPECT_EQ(provinceCount("广东"), 1u);
}

// The core answers later lookups from newly loaded data, while a result
// looked up before keeps its values: the table it holds stays whole.
TEST(SharedLocationsTest, AReloadLeavesEarlierResultsAsTheyWere) {
  test::TempDir dir;
  test::FakeHost host;
  std::unique_ptr<AppCore> core = test::OpenSampleCore(dir.path(), host.reporter);
  ASSERT_TRUE(core);
  ResultTable result;
  result.AddInputField("COL1", "手机", 100);
  result.PhoneField = "COL1";
  result.AddLocationColumns(LookupSwitches{});
  result.Open(core->SharedLocations());
  result.AppendRow("13800138000", core->Lookup("13800138000"));
  result.AppendRow("13912345678", core->Lookup("13912345678"));
  const std::vector<std::string> before = Lines(result);
  ASSERT_EQ(result.Value(0, 1), "北京");

  // Fewer rows, in another order: the old row numbers point past its end.
  core->CloseDatabase();
  std::filesystem::remove(core->DatabasePath());
  test::MakeTestDatabase(core->DatabasePath(), {{"1391234", "四川", "乐山", "0833", "614000", "中国移动"}});
  ASSERT_TRUE(core->LoadLocationDatabase());
  EXPECT_EQ(Lines(result), before);
  EXPECT_EQ(core->Lookup("13912345678").index, 0);
  EXPECT_EQ(core->Locations().Field(0, LocField::City), "乐山");
  EXPECT_TRUE(LookedUpElsewhere(result, core->SharedLocations()));
}

}  // namespace
}  // namespace phoneloc
