#pragma once
// Bringing newer location data into the running program. The files the user
// picks are imported as a job of the window's runner that runs beside the
// window, so the window keeps painting and its results can still be read; Data.mdb and the table in memory are
// replaced only when the whole import succeeded, and never under a running
// batch.
#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <filesystem>
#include <memory>
#include <vector>

#include "ui/frame/JobRunner.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace phoneloc::ui {

class TfrmF_Main;

inline constexpr char kDbFileFilter[] = "号码库文件|*.dat;*.csv|phone.dat|*.dat|CSV 表格|*.csv|所有文件|*";
inline constexpr char kDbUpdateFailed[] = "更新号码库失败，号码库保持不变：";
inline constexpr char kDbUpdateDone[] = "号码库更新成功！";
inline constexpr char kKeptResults[] = "表格中的结果仍按原号码库显示；点击“用新号码库重新查询”可更新。";

class DbUpdater : public QObject {
  Q_OBJECT
 public:
  // Puts its progress panel into the window's status bar.
  explicit DbUpdater(TfrmF_Main& window);
  // A running import gives up; the window's runner joins its worker.
  ~DbUpdater() override;

  // Asks for the files, then imports them.
  void ChooseAndImport();
  // Layers the files into a new Data.mdb: prefix files first, then tables,
  // each group in the order given, so that a table of corrections picked
  // with a large data set sits on top of it.
  void Import(const QStringList& files);
  // From the start of an import until its outcome is shown (a finished
  // import may wait for a running batch to end).
  bool IsBusy() const { return busy_; }
  void Cancel();

  // Runs on the worker thread before every progress report; lets tests hold
  // an import at a known point.
  void SetProgressHook(std::function<void()> hook) { hook_ = std::move(hook); }

 signals:
  void busyChanged(bool busy);
  // installed: Data.mdb was replaced and the new data loaded.
  void importEnded(bool installed);

 private:
  struct Outcome;
  // allowShrink: the user agreed to a database with less than half the
  // rows of the one it replaces; otherwise such an import stops unwritten
  // and asks.
  void Run(std::vector<std::filesystem::path> sources, std::filesystem::path target, bool allowShrink);
  void ShowProgress(int permille);
  void WorkerDone(const std::shared_ptr<Outcome>& outcome, const JobEnd& end);
  void Conclude();
  void SetBusy(bool busy);

  TfrmF_Main& window_;
  QWidget* pnlDbImport = nullptr;
  QLabel* lblDbImport = nullptr;
  QProgressBar* proDbImport = nullptr;
  QPushButton* btnCancelImport = nullptr;
  QTimer* tmrInstall = nullptr;

  std::shared_ptr<std::atomic<bool>> cancel_;
  bool importing_ = false;  // the job runs
  std::shared_ptr<Outcome> pending_;
  std::function<void()> hook_;
  QString lastOpenPath_;
  bool busy_ = false;
};

}  // namespace phoneloc::ui
