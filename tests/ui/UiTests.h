#pragma once
// The window test classes, each made by a function of its own file.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace phoneloc::ui::test {

std::unique_ptr<QObject> MakeMainWindowTest();
std::unique_ptr<QObject> MakeBatchTest();
std::unique_ptr<QObject> MakeGridTest();
std::unique_ptr<QObject> MakeDialogsTest();
std::unique_ptr<QObject> MakeSkinTest();
std::unique_ptr<QObject> MakeExportTest();
std::unique_ptr<QObject> MakeWebTest();
std::unique_ptr<QObject> MakeStatsTest();
std::unique_ptr<QObject> MakeDbUpdateTest();
std::unique_ptr<QObject> MakeSplitExportTest();

inline std::vector<std::function<std::unique_ptr<QObject>()>> AllTests() {
  return {MakeMainWindowTest, MakeBatchTest,  MakeGridTest, MakeDialogsTest,
          MakeSkinTest,       MakeExportTest, MakeWebTest, MakeStatsTest,
          MakeDbUpdateTest,   MakeSplitExportTest};
}

}  // namespace phoneloc::ui::test
