#pragma once
// Undo and redo over a result table. A step keeps only what it changed:
// the rows a de-duplication or a deletion took out (their positions and
// contents), or what every row was found as before a new lookup, with the
// location table of then; never a copy of the table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/lookup/ResultTable.h"

namespace phoneloc {

class ResultHistory {
 public:
  // A new result: nothing to undo or redo, and a revision not seen before.
  void Clear();
  // Records a step just done to the table: rows it removed, or the match
  // columns it replaced. A new step drops the steps undone before it.
  void AddRemoval(RemovedRows removed);
  void AddRematch(MatchColumns before);

  bool CanUndo() const { return applied_ > 0; }
  bool CanRedo() const { return applied_ < steps_.size(); }
  // Takes the table one step back or forward; false when there is none.
  // The table must be the one the steps were recorded on, as they left it.
  bool Undo(ResultTable& table);
  bool Redo(ResultTable& table);

  // Names the table's state: the same revision, the same rows and values.
  // A state left by undo and reached again by redo has its revision again.
  std::uint64_t Revision() const { return applied_ == 0 ? base_ : steps_[applied_ - 1].revision; }
  // The memory the steps hold.
  std::size_t Bytes() const;
  std::size_t StepCount() const { return steps_.size(); }

 private:
  struct Step {
    bool removal = false;
    RemovedRows removed;   // removal: the rows; after undo their positions only
    MatchColumns matches;  // otherwise: the columns not in the table
    std::uint64_t revision = 0;
  };
  void Add(Step step);

  std::vector<Step> steps_;
  std::size_t applied_ = 0;
  std::uint64_t next_ = 1;
  std::uint64_t base_ = 0;
};

}  // namespace phoneloc
