#pragma once
// The main window: input memo, result grid, the ribbon of commands and the
// status bar; it hosts the batch runs and owns the program's shared objects.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/frame/JobRunner.h"
#include "ui/frame/F_BaseFormStyle.h"
#include "ui/frame/QtReporter.h"
#include "core/base/Version.h"
#include "core/lookup/BatchRun.h"
#include "core/lookup/AppCore.h"
#include "core/lookup/ResultTable.h"
#include "core/results/Dedup.h"
#include "core/results/ResultHistory.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace phoneloc::ui {

class BackgroundFetches;
class ClickLabel;
class DbUpdater;
class FilterBar;
class InputMemo;
class Localizer;
class PromotionTicker;
class ResultGridView;
class RibbonBar;
class RibbonGroup;
class SkinController;
class StatisticsPage;

inline constexpr char kMainCaption[] = "Tolmera手机号码归属地批量查询工具" PHONELOC_VERSION_LABEL;
inline constexpr char kExportPrefix[] = "处理后-";
inline constexpr char kNothingToExport[] = "无任何可导出数据！";
inline constexpr char kReplaceUnexported[] = "当前结果尚未导出，是否替换？";
inline constexpr char kRelookupCaption[] = "用新号码库重新查询";
inline constexpr char kUpdateChecking[] = "正在检查更新…";

class TfrmF_Main : public TfrmF_BaseFormStyle, public phoneloc::BatchHost {
  Q_OBJECT
 public:
  explicit TfrmF_Main(const std::filesystem::path& appDir, QWidget* parent = nullptr);
  ~TfrmF_Main() override;

  // BatchHost: what a batch run needs of the window.
  phoneloc::Reporter& Reports() override { return reporter_; }
  std::string MemoText() override;
  void SetMemoText(std::string_view text) override;
  void SetProgressMax(std::int64_t max) override;
  void SetProgress(std::int64_t position) override;
  void ProcessMessages() override;
  void SetMainWindowEnabled(bool enabled) override;
  void BeginTableUpdate() override;
  void EndTableUpdate() override;
  void BindGridColumns() override;
  void ShowFirstRow() override;
  int ChoosePhoneColumn(const std::vector<std::string>& captions) override;

  phoneloc::AppCore& Core() { return core_; }
  phoneloc::ResultTable& Table() { return dxmData; }
  const phoneloc::ResultHistory& History() const { return history_; }
  ResultGridView* Grid() const { return cxgrdData; }
  StatisticsPage* Statistics() const { return tabStats; }
  FilterBar* Filters() const { return pnlFilter; }
  QTabWidget* Pages() const { return pgc2; }
  InputMemo* Memo() const { return mmoInput; }
  const std::string& InputBaseName() const { return inputBaseName_; }
  const QString& SelectedSkin() const { return selectedSkin_; }
  // A batch or a job of the window runs: no other command may start.
  bool IsRunning() const { return running_ || jobs_->ForegroundRunning(); }
  // A batch result that is not as it was when last exported in full (an
  // undo back to that state counts as exported).
  bool HasUnsavedResults() const;
  // The manual update check has not answered yet.
  bool IsCheckingForUpdate() const { return checkingUpdate_; }
  // Web fetches still under way (update check, promotions).
  int PendingFetches() const;
  // Starts work as the window's job: off the window's thread, while the
  // window is disabled and shows its progress and a busy cursor, with the
  // cancel button when cancellable; finish runs here once it has ended.
  // False (nothing runs) while another job runs.
  bool RunJob(JobRunner::Work work, bool cancellable, JobRunner::Finish finish);
  // The window's jobs, also those that run beside the window (fetches, the
  // data import).
  JobRunner& Jobs() const { return *jobs_; }
  DbUpdater* DatabaseUpdater() const { return dbUpdater_; }

  // The export of the grid; given the proposed name ("处理后-" and the last
  // input file's base name). Set by whoever provides the export.
  std::function<void(TfrmF_Main& window, const std::string& defaultName)> exportGrid;

  // The handlers behind the controls, callable by name.
  void btnStartClick();
  void btnSelFileClick();
  void btnExportClick();
  void btnDelSameClick();
  void btnDedupNumberClick();
  void btnSetClick();
  void btnAboutClick();
  void btnUpdateClick();
  void btnDaiChaClick();
  void img9Click();
  void btnExitClick();
  void btnDeleteClick();
  void btnUpdateDbClick();
  void btnDbInfoClick();
  void btnUndoClick();
  void btnRedoClick();
  // The result in the grid looked up again in the data loaded since.
  void btnRelookupClick();
  // A skin button of the quick-access toolbar.
  void btnClick(QToolButton* sender);
  // A file dropped on the grid.
  void GridFileDropped(const QString& path);
  void mmoInputMouseEnter();
  // A province, city or card type clicked on the statistics page: the grid
  // keeps those rows and is shown.
  void FilterGridBy(phoneloc::LocField field, const QString& value);

  void ShowModalByName(const std::string& className);

  // Asks the maker's site for a newer version: mode 1 tells every outcome,
  // any other mode only a newer version.
  void CheckForUpdate(int mode);
  bool NewVersionFound() const { return newVersionFound_; }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  // While busy the window stays; a close asked for during an export stops
  // the export and closes the window once it has ended.
  bool CanClose() const override;
  bool FormCloseQuery() override;

  // Steps the web features fill in.
  virtual void SetBrowsersSilent();
  virtual void LoadPromotions();
  virtual void tmrUpdateTimer();
  virtual void tmrTGTimer();
  virtual void tmrPopupTimer();

 private:
  void BuildUi();
  void BuildRibbon();
  void BuildStatusBar();
  void BuildSkinButtons();
  // Runs a batch over a file (or the memo for an empty path) once an
  // unexported result may be replaced; baseName names the exports then.
  void RunBatchOn(const std::string& path, const std::string& baseName);
  // Runs a batch step that replaces the table (unless it ends otherwise).
  void RunBatchStep(const std::string& path, const std::string& baseName,
                    const std::function<phoneloc::BatchOutcome()>& run);
  // The status bar follows the window's job.
  void ConnectJobs();
  // Undo (forward false) or redo, the grid keeping its sort and filter.
  void StepHistory(bool forward);
  // Runs a change of the table's rows in place with the grid suspended.
  void ChangeTableInPlace(const std::function<void()>& change);
  // Either de-duplication, as a step that undo takes back.
  void Deduplicate(phoneloc::DedupBy by);
  // Undo, redo and relookup are enabled when they have something to do.
  void UpdateHistoryButtons();
  void SetUpdateCheckBusy(bool busy);
  // The statistics page counts the table again.
  void UpdateStatistics();
  // "共 N 行", or "显示 N / M 行" while a filter is active.
  void UpdateShownRows();
  // Esc in a text box empties it instead of closing the window.
  bool ClearFocusedTextBox();
  // Connects a button to a handler that runs guarded and never re-enters
  // a running batch.
  template <class Button, class Signal>
  void Bind(Button* button, Signal signal, void (TfrmF_Main::*handler)());

  QtReporter reporter_;
  phoneloc::AppCore core_;
  phoneloc::ResultTable dxmData;
  phoneloc::ResultHistory history_;
  // The revision of dxmData last exported in full.
  std::uint64_t exportedRevision_ = UINT64_MAX;
  bool checkingUpdate_ = false;

  std::string inputBaseName_;
  // The file the rows were read from, which no export may replace.
  std::filesystem::path inputPath_;
  QString selectedSkin_;
  std::unique_ptr<PromotionTicker> ticker_;  // TickerList and TickerIndex
  bool newVersionFound_ = false;
  QString lastOpenPath_;
  bool running_ = false;
  // Made first: the window's parts start jobs, and last to go (see the
  // destructor).
  JobRunner* jobs_ = nullptr;
  // A close was asked for while a job ran: the window closes when it ends.
  mutable bool closeAfterJob_ = false;
  int barMaxBeforeJob_ = 0, barValueBeforeJob_ = 0;
  double progressScale_ = 1.0;

  RibbonBar* rbn1 = nullptr;
  QToolBar* bar1 = nullptr;
  RibbonGroup* bar2 = nullptr;
  RibbonGroup* bar3 = nullptr;
  RibbonGroup* bar4 = nullptr;
  QToolButton* btnSelFile = nullptr;
  QToolButton* btnExport = nullptr;
  QToolButton* btnDelSame = nullptr;
  QToolButton* btnDedupNumber = nullptr;
  QToolButton* btnSet = nullptr;
  QToolButton* btnUpdate = nullptr;
  QToolButton* btnDaiCha = nullptr;
  QToolButton* btnAbout = nullptr;
  QToolButton* btnOther = nullptr;
  QToolButton* btnExit = nullptr;
  QMenu* pmu1 = nullptr;
  QMenu* pmu2 = nullptr;
  QAction* btnDelete = nullptr;
  RibbonGroup* barDb = nullptr;
  QToolButton* btnUpdateDb = nullptr;
  QToolButton* btnDbInfo = nullptr;
  QToolButton* btnUndo = nullptr;
  QToolButton* btnRedo = nullptr;
  QToolButton* btnRelookup = nullptr;
  DbUpdater* dbUpdater_ = nullptr;

  QTabWidget* pgc2 = nullptr;
  QWidget* tabMain = nullptr;
  QWidget* tabZYYQ = nullptr;
  QWidget* wbZYYQ = nullptr;
  StatisticsPage* tabStats = nullptr;
  FilterBar* pnlFilter = nullptr;
  QSplitter* spl1 = nullptr;
  InputMemo* mmoInput = nullptr;
  QPushButton* btnStart = nullptr;
  ResultGridView* cxgrdData = nullptr;
  QGroupBox* grpDBWY = nullptr;
  QWidget* wbDBWY = nullptr;

  QStatusBar* stb1 = nullptr;
  QProgressBar* pro1 = nullptr;
  QLabel* lblContact = nullptr;
  QLabel* lblURL = nullptr;
  QLabel* lblRows = nullptr;
  QLabel* lblUpdateCheck = nullptr;
  ClickLabel* img9 = nullptr;
  QPushButton* btnCancelJob = nullptr;

  QTimer* tmrUpdate = nullptr;
  QTimer* tmrTG = nullptr;
  QTimer* tmrPopup = nullptr;
  SkinController* skn1 = nullptr;
  Localizer* lcl1 = nullptr;

  // Last: its threads end before anything they report to is gone.
  std::unique_ptr<BackgroundFetches> fetches_;
};

}  // namespace phoneloc::ui
