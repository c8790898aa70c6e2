#include "core/results/ResultHistory.h"

#include <utility>

namespace phoneloc {

void ResultHistory::Clear() {
  steps_.clear();
  steps_.shrink_to_fit();
  applied_ = 0;
  base_ = next_++;
}

void ResultHistory::Add(Step step) {
  steps_.resize(applied_);
  step.revision = next_++;
  steps_.push_back(std::move(step));
  applied_ = steps_.size();
}

void ResultHistory::AddRemoval(RemovedRows removed) {
  Step step;
  step.removal = true;
  step.removed = std::move(removed);
  Add(std::move(step));
}

void ResultHistory::AddRematch(MatchColumns before) {
  Step step;
  step.matches = std::move(before);
  Add(std::move(step));
}

bool ResultHistory::Undo(ResultTable& table) {
  if (!CanUndo()) return false;
  Step& step = steps_[applied_ - 1];
  if (step.removal) table.RestoreRows(step.removed);
  else table.SwapMatches(step.matches);
  --applied_;
  return true;
}

bool ResultHistory::Redo(ResultTable& table) {
  if (!CanRedo()) return false;
  Step& step = steps_[applied_];
  if (step.removal) {
    std::vector<bool> remove(table.RowCount() + step.removed.positions.size(), false);
    for (std::uint32_t p : step.removed.positions) remove[p] = true;
    step.removed = table.RemoveRows(remove);
  } else {
    table.SwapMatches(step.matches);
  }
  ++applied_;
  return true;
}

std::size_t ResultHistory::Bytes() const {
  std::size_t bytes = steps_.capacity() * sizeof(Step);
  for (const Step& s : steps_)
    bytes += s.removed.Bytes() + s.removed.positions.capacity() * sizeof(std::uint32_t) + s.matches.Bytes();
  return bytes;
}

}  // namespace phoneloc
