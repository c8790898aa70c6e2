#include "ui/app/F_Main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <climits>

#include "ui/app/DbUpdate.h"
#include "ui/frame/BalloonTip.h"
#include "ui/frame/CountText.h"
#include "core/base/Config.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/frame/FileDialogs.h"
#include "core/base/Func.h"
#include "ui/frame/Localizer.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/Ribbon.h"
#include "ui/frame/Shell.h"
#include "ui/frame/Skins.h"
#include "ui/frame/WindowRegistry.h"
#include "core/results/Dedup.h"
#include "core/results/Relookup.h"
#include "ui/lists/ExportGrid.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/InputFiles.h"
#include "ui/lists/InputMemo.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "core/results/Statistics.h"
#include "ui/lists/StatisticsPage.h"
#include "ui/web/BackgroundFetch.h"
#include "ui/web/F_FormHint.h"
#include "ui/web/PromotionTicker.h"
#include "ui/web/PromotionsBinder.h"
#include "core/web/UpdateCheck.h"
#include "ui/web/WebLinks.h"

namespace phoneloc::ui {

TfrmF_Main::TfrmF_Main(const std::filesystem::path& appDir, QWidget* parent)
    : TfrmF_BaseFormStyle(parent, appDir), core_(appDir, reporter_) {
  SetErrorLogFolder(appDir);
  jobs_ = new JobRunner(this);
  BuildUi();
  ConnectJobs();
  fetches_ = std::make_unique<BackgroundFetches>(*jobs_);
  exportGrid = [](TfrmF_Main& w, const std::string& defaultName) {
    ExportGrid(
        &w, *w.cxgrdData, w.dxmData, defaultName, w.inputPath_, w.reporter_, w.AppDir(),
        [&w](JobRunner::Work work, JobRunner::Finish finish) {
          return w.RunJob(std::move(work), true, std::move(finish));
        },
        [window = &w](ExportOutcome outcome) {
          // Only the whole table counts as saved: a filtered export left rows out.
          if (outcome == ExportOutcome::Written) window->exportedRevision_ = window->history_.Revision();
        });
  };
  RunFormCreate();
}

TfrmF_Main::~TfrmF_Main() {
  // Every job gives up and its worker is joined before anything it works
  // on or reports to goes; fetches still waiting for a site give up too.
  jobs_->Shutdown();
  fetches_.reset();
}

// ---- Start, show, close -------------------------------------------------

void TfrmF_Main::FormCreate() {
  TfrmF_BaseFormStyle::FormCreate();
  newVersionFound_ = false;
  ticker_ = std::make_unique<PromotionTicker>(lblURL);
  selectedSkin_.clear();
  core_.Start(
      [this] { ApplySkin(this, AppDir(), QString::fromStdString(core_.SysParams().GetStr(phoneloc::kSkinNameKey))); });
  // Files dropped on the grid start a batch.
  cxgrdData->setAcceptDrops(true);
  connect(cxgrdData, &ResultGridView::fileDropped, this, &TfrmF_Main::GridFileDropped,
          Qt::UniqueConnection);
  SetBrowsersSilent();
}

void TfrmF_Main::FormShow() {
  TfrmF_BaseFormStyle::FormShow();
  std::string caption = kMainCaption;
  core_.ShowDatabaseDate(caption);
  setWindowTitle(QString::fromStdString(caption));
  pgc2->setCurrentWidget(tabMain);
  BuildSkinButtons();
  phoneloc::LoadLookupSettings(AppDir(), core_.AppParams());
  cxgrdData->setToolTip(QString::fromUtf8(kGridDropHint));
  cxgrdData->SetEmptyText(QString::fromUtf8(kGridDropHint));
  EnableWebLinks(this, phoneloc::ReadWebSettings(AppDir()));
  tmrUpdate->start();
  LoadPromotions();
}

void TfrmF_Main::FormClose() {
  TfrmF_BaseFormStyle::FormClose();
  ticker_.reset();
  if (!selectedSkin_.isEmpty()) {
    phoneloc::Settings(AppDir()).SetSkinName(selectedSkin_.toStdString());
  }
  core_.CloseDatabase();
}

bool TfrmF_Main::HasUnsavedResults() const {
  return dxmData.IsOpen() && dxmData.RowCount() > 0 && history_.Revision() != exportedRevision_;
}

bool TfrmF_Main::FormCloseQuery() {
  if (!HasUnsavedResults()) return true;
  return MessageBoxes::Ask(this, QStringLiteral("结果尚未导出，确定退出吗？"), QStringLiteral("提示"));
}

bool TfrmF_Main::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Escape && ClearFocusedTextBox()) return true;
  return TfrmF_BaseFormStyle::FormKeyDown(key, modifiers);
}

bool TfrmF_Main::ClearFocusedTextBox() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != this) return false;
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    if (line->isReadOnly()) return false;
    line->clear();
    return true;
  }
  if (focus == mmoInput || mmoInput->isAncestorOf(focus)) {
    if (mmoInput->IsLargeText()) {
      mmoInput->SetText({});
    } else {
      // Through the cursor, so that Ctrl+Z brings the text back.
      QTextCursor cursor = mmoInput->textCursor();
      cursor.select(QTextCursor::Document);
      cursor.removeSelectedText();
    }
    return true;
  }
  return false;
}

bool TfrmF_Main::CanClose() const {
  // A job is stopped (one that cannot stop early is let end, its result
  // dropped) and the window closes once its worker has ended: no thread
  // stays behind the window, and no second close is needed.
  if (jobs_->ForegroundRunning()) {
    jobs_->CancelForeground(true);
    closeAfterJob_ = true;
    return false;
  }
  return !running_;
}

int TfrmF_Main::PendingFetches() const { return fetches_ ? fetches_->Pending() : 0; }

bool TfrmF_Main::RunJob(JobRunner::Work work, bool cancellable, JobRunner::Finish finish) {
  if (running_) return false;
  return jobs_->Start(JobRunner::Kind::Foreground, std::move(work), std::move(finish), {}, cancellable);
}

void TfrmF_Main::ConnectJobs() {
  connect(jobs_, &JobRunner::foregroundStarted, this, [this](bool cancellable) {
    SetMainWindowEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    barMaxBeforeJob_ = pro1->maximum();
    barValueBeforeJob_ = pro1->value();
    btnCancelJob->setEnabled(cancellable);
    btnCancelJob->setVisible(cancellable);
  });
  connect(jobs_, &JobRunner::foregroundProgress, this, [this](int permille) {
    if (permille < 0) return pro1->setRange(0, 0);  // moving, until the work tells how far it is
    if (pro1->maximum() != 1000) pro1->setRange(0, 1000);
    pro1->setValue(permille);
  });
  connect(jobs_, &JobRunner::foregroundEnded, this, [this] {
    btnCancelJob->hide();
    pro1->setRange(0, barMaxBeforeJob_);
    pro1->setValue(barValueBeforeJob_);
    QApplication::restoreOverrideCursor();
    SetMainWindowEnabled(true);
    if (closeAfterJob_) {
      closeAfterJob_ = false;
      QTimer::singleShot(0, this, [this] { close(); });
    }
  });
  connect(btnCancelJob, &QPushButton::clicked, this, [this] {
    jobs_->CancelForeground();
    btnCancelJob->setEnabled(false);
  });
}

int TfrmF_Main::ChoosePhoneColumn(const std::vector<std::string>& captions) {
  QStringList items;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    const QString caption = QString::fromStdString(captions[i]);
    // A column without a caption is named by its letter-free position.
    items << (caption.trimmed().isEmpty() ? QStringLiteral("第%1列").arg(i + 1) : caption);
  }
  const int chosen =
      MessageBoxes::Choose(this, QStringLiteral("没有标题为“手机”的列。请选择号码所在的列（第一行为标题）："),
                           QStringLiteral("选择号码列"), items, QStringLiteral("不查询"));
  return chosen == MessageBoxes::kChoiceCancelled ? phoneloc::kStopRun : chosen;
}

void TfrmF_Main::BuildSkinButtons() {
  for (const SkinEntry& skin : ListSkinFiles(AppDir())) {
    auto* b = new QToolButton(bar1);
    b->setObjectName(QStringLiteral("skin_") + skin.skinName);
    b->setProperty("hint", skin.skinName);
    b->setToolTip(skin.skinName);
    b->setIcon(SwatchIcon(SkinSwatch(AppDir() / skin.fileName, skin.skinName)));
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setChecked(
        skin.skinName ==
        QString::fromStdString(core_.HasSharedObjects() ? core_.SysParams().GetStr(phoneloc::kSkinNameKey) : ""));
    connect(b, &QToolButton::clicked, this, [this, b] {
      if (!IsRunning()) Guarded([&] { btnClick(b); });
    });
    bar1->addWidget(b);
  }
  bar1->parentWidget()->setVisible(!bar1->actions().isEmpty());
}

void TfrmF_Main::btnClick(QToolButton* sender) {
  const QString hint = sender->property("hint").toString();
  for (QToolButton* b : bar1->findChildren<QToolButton*>()) b->setChecked(b == sender);
  ApplySkin(this, AppDir(), hint);
  selectedSkin_ = hint;
}

// ---- Seams of the web features -----------------------------------------

// Every browser of this window is made silent when it is first needed
// (web/WebViews.h): making them here would start the browser engine in
// every run, also in those that show no web page at all.
void TfrmF_Main::SetBrowsersSilent() {}

namespace {

// What the promotion loader brought from its thread: the boxes it wanted to
// show are shown once it is back.
struct LoadedPromotions {
  phoneloc::Promotions promotions;
  std::vector<phoneloc::RecordingReporter::Box> boxes;
  bool quit = false;
  std::string error;
};

}  // namespace

// The pages are fetched off the window's thread: the window is on the
// screen at once, and the promotions appear when the site has answered.
void TfrmF_Main::LoadPromotions() {
  const PromotionControls controls{pgc2,  tabZYYQ, &wbZYYQ,  grpDBWY,
                                   &wbDBWY, tmrTG,  tmrPopup, ticker_.get()};
  HidePromotions(controls);
  const phoneloc::WebSettings web = phoneloc::ReadWebSettings(AppDir());
  if (!web.HasSite()) return;
  const std::filesystem::path appDir = AppDir();
  const bool newVersionKnown = newVersionFound_;
  fetches_->Start<LoadedPromotions>(
      [appDir, web, newVersionKnown](const phoneloc::PageFetcher& fetch) {
        LoadedPromotions loaded;
        phoneloc::RecordingReporter boxes;
        try {
          loaded.promotions = phoneloc::LoadPromotions(appDir, web, newVersionKnown, boxes,
                                                       [&loaded] { loaded.quit = true; }, fetch);
        } catch (const std::exception& e) {
          loaded.error = e.what();
          if (loaded.error.empty()) loaded.error = "Cannot store the promotion settings";
        }
        loaded.boxes = std::move(boxes.boxes);
        return loaded;
      },
      [this, controls](LoadedPromotions loaded) {
        Guarded([&] {
          for (const auto& box : loaded.boxes) reporter_.ShowBox(box.icon, box.text, box.caption);
          // Ends the program once control is back in the event loop.
          if (loaded.quit) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
          if (!loaded.error.empty()) throw std::runtime_error(loaded.error);
          // The first browser view makes the window a new native window,
          // which forgets that it was maximised.
          const Qt::WindowStates state = windowState();
          ShowPromotions(controls, loaded.promotions);
          if ((state & Qt::WindowMaximized) && !(windowState() & Qt::WindowMaximized)) setWindowState(state);
        });
      });
}

void TfrmF_Main::CheckForUpdate(int mode) {
  // An asked check shows that it runs and answers once: a second click,
  // or the automatic check, meanwhile would only stack its box on the first.
  if (checkingUpdate_) return;
  const bool asked = mode == phoneloc::kUpdateModeAsked;
  if (asked) SetUpdateCheckBusy(true);
  const phoneloc::WebSettings web = phoneloc::ReadWebSettings(AppDir());
  // The version page is fetched off the window's thread; the check then
  // runs here over the page it brought.
  fetches_->Start<std::string>(
      [web](const phoneloc::PageFetcher& fetch) {
        std::string body;
        phoneloc::CheckUpdate(web, [&](const std::string& address) { return body = fetch(address); });
        return body;
      },
      [this, web, mode, asked](std::string body) {
        if (asked) SetUpdateCheckBusy(false);
        Guarded([&] {
          const auto outcome = phoneloc::CheckForUpdate(
              web, mode, reporter_, [](const std::string& page) { OpenAddress(QString::fromStdString(page)); },
              [&body](const std::string&) { return body; });
          if (outcome == phoneloc::UpdateOutcome::NewVersion) newVersionFound_ = true;
        });
      });
}

void TfrmF_Main::SetUpdateCheckBusy(bool busy) {
  checkingUpdate_ = busy;
  btnUpdate->setEnabled(!busy);
  lblUpdateCheck->setVisible(busy);
  if (busy) setCursor(Qt::BusyCursor);
  else unsetCursor();
}

void TfrmF_Main::tmrUpdateTimer() {
  tmrUpdate->stop();
  CheckForUpdate(phoneloc::kUpdateModeQuiet);
}

void TfrmF_Main::btnUpdateClick() { CheckForUpdate(phoneloc::kUpdateModeAsked); }

void TfrmF_Main::tmrTGTimer() {
  if (ticker_) ticker_->Step();
}

void TfrmF_Main::tmrPopupTimer() {
  tmrPopup->stop();
  frmF_FormHint = new TfrmF_FormHint(this, AppDir());
  frmF_FormHint->show();
}

void TfrmF_Main::btnDaiChaClick() { OpenWebLink(AppDir(), phoneloc::WebLink::DaiCha); }

void TfrmF_Main::img9Click() { OpenWebLink(AppDir(), phoneloc::WebLink::Chat); }

// ---- Commands -----------------------------------------------------------

void TfrmF_Main::RunBatchOn(const std::string& path, const std::string& baseName) {
  if (IsRunning()) return;
  if (!core_.HasSharedObjects()) throw std::runtime_error("The shared objects were not created: no batch can run");
  if (HasUnsavedResults() && !MessageBoxes::Ask(this, QString::fromUtf8(kReplaceUnexported), QStringLiteral("提示")))
    return;
  if (phoneloc::IsReadByContent(path)) {
    // A file of another name may be big: it is read as the window's job,
    // then what it holds is found out here.
    auto bytes = std::make_shared<std::string>();
    RunJob([bytes, path](JobControl&) { *bytes = phoneloc::ReadBatchBytes(path); }, false,
           [this, bytes, path, baseName](const JobEnd& end) {
             if (end.quiet) return;  // the window is closing
             RunBatchStep(path, baseName, [&] {
               return phoneloc::RunBytesBatch(core_, dxmData, *this, path, std::move(*bytes), end.error);
             });
           });
    return;
  }
  if (!phoneloc::IsWorkbookPath(path)) {
    RunBatchStep(path, baseName, [&] { return phoneloc::RunBatch(core_, dxmData, *this, path); });
    return;
  }
  // The workbook is read as the window's job; its rows are then looked up
  // here, where the grid is.
  auto sheet = std::make_shared<phoneloc::SheetData>();
  RunJob([sheet, path](JobControl&) { *sheet = phoneloc::ReadBatchWorkbook(path); }, false,
         [this, sheet, path, baseName](const JobEnd& end) {
           if (end.quiet) return;  // the window is closing: nothing is looked up
           RunBatchStep(path, baseName, [&] {
             return phoneloc::RunWorkbookBatch(core_, dxmData, *this, path, std::move(*sheet), end.error);
           });
         });
}

void TfrmF_Main::RunBatchStep(const std::string& path, const std::string& baseName,
                              const std::function<phoneloc::BatchOutcome()>& run) {
  running_ = true;
  // A run that ends in any other way than unread or stopped has replaced
  // the table: what could be undone belonged to the one before.
  struct Done {
    TfrmF_Main& w;
    bool kept = false;
    ~Done() {
      w.running_ = false;
      if (!kept) w.history_.Clear();
      w.UpdateHistoryButtons();
    }
  } done{*this};
  const phoneloc::BatchOutcome outcome = run();
  done.kept = outcome != phoneloc::BatchOutcome::Done;
  if (outcome == phoneloc::BatchOutcome::Done) {
    inputBaseName_ = baseName;
    inputPath_ = path;  // a group export must never write over it
  }
}

void TfrmF_Main::btnStartClick() {
  // The memo's numbers are no longer the last file's: the export proposes
  // the plain name again.
  RunBatchOn(std::string(), std::string());
}

void TfrmF_Main::btnSelFileClick() {
  const QString path = FileDialogs::GetOpenFileName(this, QString::fromUtf8(kOpenFilter), lastOpenPath_);
  if (path.isEmpty()) return;
  lastOpenPath_ = path;
  const std::string corePath = ToCorePath(path);
  RunBatchOn(corePath, phoneloc::ExtractBaseName(corePath));
}

void TfrmF_Main::GridFileDropped(const QString& path) {
  if (IsRunning()) return;
  // The drop is finished first: the program the files came from waits for
  // it, and a batch may take a while.
  QTimer::singleShot(0, this, [this, path] {
    if (IsRunning()) return;
    Guarded([&] {
      const std::string corePath = ToCorePath(path);
      RunBatchOn(corePath, phoneloc::ExtractBaseName(corePath));
    });
  });
}

void TfrmF_Main::btnExportClick() {
  if (!dxmData.IsOpen()) {
    reporter_.ShowWarningBox(kNothingToExport, "提示");
    return;
  }
  if (exportGrid) exportGrid(*this, kExportPrefix + inputBaseName_);
}

void TfrmF_Main::btnDelSameClick() { Deduplicate(phoneloc::DedupBy::Text); }

void TfrmF_Main::btnDedupNumberClick() { Deduplicate(phoneloc::DedupBy::Number); }

void TfrmF_Main::Deduplicate(phoneloc::DedupBy by) {
  if (IsRunning()) return;
  running_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{running_};
  phoneloc::DeduplicateNumbers(dxmData, *this, &history_, by);
}

void TfrmF_Main::ShowModalByName(const std::string& className) {
  phoneloc::ui::ShowModalByName(className, this, WindowContext{AppDir(), &reporter_}, core_.SysParams());
}

void TfrmF_Main::btnSetClick() {
  ShowModalByName("TfrmF_Set");
  if (core_.SysParams().GetInt("ModalResult") == mrOk) phoneloc::LoadLookupSettings(AppDir(), core_.AppParams());
}

void TfrmF_Main::btnAboutClick() { ShowModalByName("TfrmF_About"); }

void TfrmF_Main::btnExitClick() { close(); }

void TfrmF_Main::btnDeleteClick() { cxgrdData->DeleteSelectedRows(&history_); }

void TfrmF_Main::btnUndoClick() { StepHistory(false); }

void TfrmF_Main::btnRedoClick() { StepHistory(true); }

void TfrmF_Main::ChangeTableInPlace(const std::function<void()>& change) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Resuming sorts and filters the rows again and recounts the statistics.
  struct Resume {
    TfrmF_Main& w;
    ~Resume() {
      w.cxgrdData->ResumeUpdates();
      QApplication::restoreOverrideCursor();
      w.UpdateHistoryButtons();
    }
  } resume{*this};
  cxgrdData->SuspendUpdates();
  change();
}

void TfrmF_Main::StepHistory(bool forward) {
  if (forward ? !history_.CanRedo() : !history_.CanUndo()) return;
  ChangeTableInPlace([&] { forward ? history_.Redo(dxmData) : history_.Undo(dxmData); });
}

void TfrmF_Main::btnRelookupClick() {
  if (!phoneloc::LookedUpElsewhere(dxmData, core_.SharedLocations())) return;
  std::size_t changed = 0;
  ChangeTableInPlace([&] { changed = phoneloc::RelookupRows(dxmData, core_.SharedLocations(), history_); });
  reporter_.ShowInfoBox("已用新号码库重新查询，共有" + phoneloc::GroupedCount(changed) + "行的结果有变化。", "提示");
}

void TfrmF_Main::UpdateHistoryButtons() {
  btnUndo->setEnabled(history_.CanUndo());
  btnRedo->setEnabled(history_.CanRedo());
  btnRelookup->setEnabled(phoneloc::LookedUpElsewhere(dxmData, core_.SharedLocations()));
}

void TfrmF_Main::btnUpdateDbClick() { dbUpdater_->ChooseAndImport(); }

void TfrmF_Main::btnDbInfoClick() { ShowModalByName("TfrmF_DbInfo"); }

void TfrmF_Main::mmoInputMouseEnter() { ShowBalloonHint(mmoInput, QStringLiteral("提示")); }

void TfrmF_Main::FilterGridBy(phoneloc::LocField field, const QString& value) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  pnlFilter->FilterByLocation(field, value);
  QApplication::restoreOverrideCursor();
  pgc2->setCurrentWidget(tabMain);
  cxgrdData->ShowFirstRow();
}

void TfrmF_Main::UpdateStatistics() {
  // Rows being filled are counted once the batch is done.
  if (cxgrdData->Model()->IsSuspended()) return;
  tabStats->ShowStatistics(phoneloc::CountTable(dxmData));
}

void TfrmF_Main::UpdateShownRows() {
  const ResultTableModel* model = cxgrdData->Model();
  lblRows->setText(model->IsFiltered()
                       ? QStringLiteral("显示 %1 / %2 行").arg(Count(model->rowCount()), Count(model->TotalRows()))
                       : QStringLiteral("共 %1 行").arg(Count(model->TotalRows())));
  lblRows->show();
}

// ---- BatchHost ----------------------------------------------------------

std::string TfrmF_Main::MemoText() { return mmoInput->Text(); }

void TfrmF_Main::SetMemoText(std::string_view text) { mmoInput->SetText(text); }

void TfrmF_Main::SetProgressMax(std::int64_t max) {
  // The bar counts in int: very long runs move it in larger steps.
  progressScale_ = max > INT_MAX ? static_cast<double>(INT_MAX) / static_cast<double>(max) : 1.0;
  pro1->setMaximum(static_cast<int>(std::max<std::int64_t>(0, max) * progressScale_));
}

void TfrmF_Main::SetProgress(std::int64_t position) {
  pro1->setValue(static_cast<int>(std::clamp<std::int64_t>(position, 0, LLONG_MAX) * progressScale_));
}

void TfrmF_Main::ProcessMessages() { QCoreApplication::processEvents(); }

void TfrmF_Main::SetMainWindowEnabled(bool enabled) {
  // The status bar stays lit so the progress can be read.
  rbn1->setEnabled(enabled);
  pgc2->setEnabled(enabled);
  if (enabled && !mmoInput->hasFocus() && QApplication::focusWidget() == nullptr) cxgrdData->setFocus();
}

void TfrmF_Main::BeginTableUpdate() { cxgrdData->SuspendUpdates(); }

void TfrmF_Main::EndTableUpdate() { cxgrdData->ResumeUpdates(); }

void TfrmF_Main::BindGridColumns() { cxgrdData->BindColumns(); }

void TfrmF_Main::ShowFirstRow() { cxgrdData->ShowFirstRow(); }

}  // namespace phoneloc::ui
