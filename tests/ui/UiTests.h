#pragma once
// The window test classes, each made by a function of its own file and
// known by its class name: ctest runs each class as a test of its own
// (ui_tests CLASS [QtTest arguments]).
#include <QObject>
#include <functional>
#include <memory>
#include <string_view>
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
std::unique_ptr<QObject> MakeResultGuardTest();
std::unique_ptr<QObject> MakeJobTest();
std::unique_ptr<QObject> MakeExportChoicesTest();

struct TestClass {
  std::string_view name;
  std::function<std::unique_ptr<QObject>()> make;
};

inline std::vector<TestClass> AllTests() {
  return {{"MainWindowTest", MakeMainWindowTest},
          {"BatchTest", MakeBatchTest},
          {"GridTest", MakeGridTest},
          {"DialogsTest", MakeDialogsTest},
          {"SkinTest", MakeSkinTest},
          {"ExportTest", MakeExportTest},
          {"WebTest", MakeWebTest},
          {"StatsTest", MakeStatsTest},
          {"DbUpdateTest", MakeDbUpdateTest},
          {"SplitExportTest", MakeSplitExportTest},
          {"JobTest", MakeJobTest},
          {"ExportChoicesTest", MakeExportChoicesTest},
          {"ResultGuardTest", MakeResultGuardTest}};
}

}  // namespace phoneloc::ui::test
