#include "ui/frame/JobRunner.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "core/base/TaskGroup.h"
#include "ui/frame/ErrorGuard.h"

namespace phoneloc::ui {
namespace {

// Often enough for a bar that moves smoothly, seldom enough to cost nothing.
constexpr int kPollMs = 30;

int Permille(const JobControl& control) {
  const std::uint64_t total = control.total.load(), done = control.done.load();
  if (total == 0) return -1;
  return static_cast<int>(std::min(done, total) * 1000 / total);
}

}  // namespace

struct JobRunner::Job {
  Kind kind = Kind::Background;
  JobControl control;
  Finish finish;
  Progress progress;
  int shown = -1;
  bool quiet = false;
  TaskGroup worker;  // last: joined before the rest goes
};

JobRunner::JobRunner(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("jobRunner"));
  poll_ = new QTimer(this);
  poll_->setInterval(kPollMs);
  connect(poll_, &QTimer::timeout, this, &JobRunner::Poll);
}

JobRunner::~JobRunner() {
  // Nobody may be told any more: whoever listened may be half gone.
  blockSignals(true);
  Shutdown();
}

bool JobRunner::Start(Kind kind, Work work, Finish finish, Progress progress, bool cancellable) {
  if (kind == Kind::Foreground && foreground_ != 0) return false;
  const std::uint64_t id = nextId_++;
  auto owned = std::make_unique<Job>();
  Job* job = owned.get();
  job->kind = kind;
  job->finish = std::move(finish);
  job->progress = std::move(progress);
  jobs_.emplace(id, std::move(owned));
  if (kind == Kind::Foreground) {
    foreground_ = id;
    emit foregroundStarted(cancellable);
    emit foregroundProgress(-1);
  }
  if (!poll_->isActive()) poll_->start();
  JobControl* control = &job->control;
  job->worker.Run([this, id, control, work = std::move(work)] {
    // Told on every way out, a throw included; the runner joins this
    // worker before it goes, so it is still there to be told.
    struct Tell {
      JobRunner* runner;
      std::uint64_t id;
      ~Tell() {
        QMetaObject::invokeMethod(
            runner, [r = runner, i = id] { r->Ended(i); }, Qt::QueuedConnection);
      }
    } tell{this, id};
    work(*control);
  });
  return true;
}

void JobRunner::Ended(std::uint64_t id) {
  const auto it = jobs_.find(id);
  if (it == jobs_.end()) return;  // shut down meanwhile
  std::unique_ptr<Job> job = std::move(it->second);
  jobs_.erase(it);
  JobEnd end;
  try {
    job->worker.Wait();
  } catch (...) {
    end.error = std::current_exception();
  }
  end.cancelled = job->control.cancel.load();
  end.quiet = job->quiet;
  // The last count the work made, so a bar may show its end.
  if (const int permille = Permille(job->control); permille != job->shown && job->progress)
    Guarded([&] { job->progress(permille); });
  if (jobs_.empty()) poll_->stop();
  if (id == foreground_) {
    foreground_ = 0;
    emit foregroundEnded();
  }
  if (job->finish) Guarded([&] { job->finish(end); });
  emit jobFinished();
}

void JobRunner::Poll() {
  std::vector<std::uint64_t> ids;
  for (const auto& entry : jobs_) ids.push_back(entry.first);
  // A progress step may start or end jobs: each is looked up again.
  for (const std::uint64_t id : ids) {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) continue;
    Job& job = *it->second;
    const int permille = Permille(job.control);
    if (permille == job.shown) continue;
    job.shown = permille;
    if (id == foreground_) emit foregroundProgress(permille);
    if (job.progress) Guarded([&] { job.progress(permille); });
  }
}

void JobRunner::CancelForeground(bool quiet) {
  const auto it = jobs_.find(foreground_);
  if (it == jobs_.end()) return;
  it->second->control.cancel = true;
  it->second->quiet = it->second->quiet || quiet;
}

void JobRunner::Shutdown() {
  for (auto& entry : jobs_) entry.second->control.cancel = true;
  for (auto& entry : jobs_) {
    try {
      entry.second->worker.Wait();
    } catch (...) {
      // Nobody is left to be told.
    }
  }
  jobs_.clear();
  poll_->stop();
  // The window is given back (its cursor above all, which is the
  // application's), though no finish runs.
  if (foreground_ != 0) {
    foreground_ = 0;
    emit foregroundEnded();
  }
}

}  // namespace phoneloc::ui
