#pragma once
// A batch host that records what the run asked of the window.
#include <string>
#include <vector>

#include "core/base/Reporter.h"
#include "core/lookup/BatchRun.h"

namespace phoneloc::test {

class FakeHost : public BatchHost {
 public:
  Reporter& Reports() override { return reporter; }
  std::string MemoText() override { return memo; }
  void SetMemoText(std::string_view t) override { memo = std::string(t); }
  void SetProgressMax(std::int64_t m) override { progressMax = m; }
  void SetProgress(std::int64_t p) override {
    progress = p;
    maxProgressSeen = std::max(maxProgressSeen, p);
  }
  void ProcessMessages() override { ++messagePasses; }
  void SetMainWindowEnabled(bool e) override { enabled = e; }
  void BeginTableUpdate() override { ++updating; }
  void EndTableUpdate() override { --updating; }
  void BindGridColumns() override { ++binds; }
  void ShowFirstRow() override { ++firstRowShown; }

  RecordingReporter reporter;
  std::string memo;
  std::int64_t progressMax = -1, progress = -1, maxProgressSeen = -1;
  int messagePasses = 0, updating = 0, binds = 0, firstRowShown = 0;
  bool enabled = true;
};

}  // namespace phoneloc::test
