#pragma once
// The window's long jobs, one way for all of them: an export, a workbook
// being read, a data import, a web fetch. The work runs on a worker thread
// (a TaskGroup of its own); how far it has come, its end and what it threw
// come back to the window's thread through a timer and a queued call, so
// the window's own event loop goes on and no handler waits in a loop of its
// own. Nothing outlives the runner: it ends by cancelling every job and
// joining its worker.
//
// A foreground job has the window to itself: one at a time, and the
// runner's signals let the window show its progress, offer a cancel and
// refuse other commands meanwhile. Background jobs (fetches, the data
// import) run beside it, any number; each tells its own owner.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace phoneloc::ui {

// Shared between a job's work (on its worker) and the window.
struct JobControl {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};  // 0: how far is unknown
  std::atomic<bool> cancel{false};
};

// How a job ended, for its finish on the window's thread.
struct JobEnd {
  std::exception_ptr error;  // what the work threw; null when nothing
  bool cancelled = false;    // a cancel was asked for, whether or not the work heeded it
  bool quiet = false;        // its owner is going away: nothing is to be told
};

class JobRunner : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Foreground, Background };
  using Work = std::function<void(JobControl&)>;
  using Finish = std::function<void(const JobEnd&)>;
  // permille of the work done, as the work counts it in its control.
  using Progress = std::function<void(int permille)>;

  explicit JobRunner(QObject* parent = nullptr);
  // Shutdown(), telling nobody.
  ~JobRunner() override;

  // Starts work on a worker; finish runs on this object's thread once the
  // work has ended (what it throws escapes into the error log), progress
  // whenever the work's count has moved. A foreground job is refused
  // (false, nothing runs) while another one runs.
  bool Start(Kind kind, Work work, Finish finish, Progress progress = {}, bool cancellable = true);

  bool ForegroundRunning() const { return foreground_ != 0; }
  // Jobs of either kind whose finish has not run yet.
  int Running() const { return static_cast<int>(jobs_.size()); }

  // Asks the foreground job to stop (also one that cannot stop early: its
  // finish then learns that the result is not wanted); quietly when its
  // owner is going away.
  void CancelForeground(bool quiet = false);
  // Every job gives up and every worker is joined; no finish runs after,
  // but foregroundEnded is told.
  void Shutdown();

 signals:
  void foregroundStarted(bool cancellable);
  // -1: how far is not known (yet).
  void foregroundProgress(int permille);
  // Before the job's finish runs: the window is the user's again when the
  // finish tells the outcome.
  void foregroundEnded();
  // After any job's finish has run.
  void jobFinished();

 private:
  struct Job;
  void Ended(std::uint64_t id);
  void Poll();

  std::map<std::uint64_t, std::unique_ptr<Job>> jobs_;
  std::uint64_t nextId_ = 1;
  std::uint64_t foreground_ = 0;  // its id, 0 for none
  QTimer* poll_ = nullptr;
};

}  // namespace phoneloc::ui
