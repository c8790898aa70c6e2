#include "ui/app/DbUpdate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/F_Main.h"
#include "ui/frame/CountText.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/UserError.h"
#include "ui/lists/InputFiles.h"
#include "core/locdata/DbImport.h"
#include "core/results/Relookup.h"

namespace phoneloc::ui {

struct DbUpdater::Outcome {
  enum class Kind { Installed, Cancelled, Failed, Shrinks } kind = Kind::Failed;
  std::string message;  // for the user
  std::string detail;   // for the error log
  phoneloc::ImportSummary summary;
  std::vector<std::filesystem::path> sources;
  std::filesystem::path target;
  std::size_t rowsBefore = 0, rowsAfter = 0;  // for Shrinks
};

namespace {

constexpr int kPermille = 1000;
// How often a finished import looks again whether the batch it waits for
// has ended.
constexpr int kInstallRetryMs = 100;

// An import fails outside its sources when the database cannot be written.
constexpr char kImportFailedElsewhere[] = "写入号码库时出错。详细原因已记入ErrorLog.txt。";

bool IsPrefixFile(const QString& path) { return path.endsWith(QStringLiteral(".dat"), Qt::CaseInsensitive); }

}  // namespace

DbUpdater::DbUpdater(TfrmF_Main& window) : QObject(&window), window_(window) {
  setObjectName(QStringLiteral("dbUpdater"));
  pnlDbImport = new QWidget(&window);
  pnlDbImport->setObjectName(QStringLiteral("pnlDbImport"));
  auto* layout = new QHBoxLayout(pnlDbImport);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  lblDbImport = new QLabel(QStringLiteral("正在更新号码库"), pnlDbImport);
  lblDbImport->setObjectName(QStringLiteral("lblDbImport"));
  layout->addWidget(lblDbImport);
  proDbImport = new QProgressBar(pnlDbImport);
  proDbImport->setObjectName(QStringLiteral("proDbImport"));
  proDbImport->setRange(0, kPermille);
  proDbImport->setFixedWidth(160);
  proDbImport->setTextVisible(false);
  layout->addWidget(proDbImport);
  btnCancelImport = new QPushButton(QStringLiteral("取消"), pnlDbImport);
  btnCancelImport->setObjectName(QStringLiteral("btnCancelImport"));
  btnCancelImport->setToolTip(QStringLiteral("停止更新，号码库保持不变"));
  layout->addWidget(btnCancelImport);
  pnlDbImport->hide();
  if (QStatusBar* bar = window.statusBar()) bar->addPermanentWidget(pnlDbImport);
  connect(btnCancelImport, &QPushButton::clicked, this, &DbUpdater::Cancel);

  tmrInstall = new QTimer(this);
  tmrInstall->setObjectName(QStringLiteral("tmrInstall"));
  tmrInstall->setInterval(kInstallRetryMs);
  connect(tmrInstall, &QTimer::timeout, this, [this] { Guarded([this] { Conclude(); }); });
}

DbUpdater::~DbUpdater() {
  if (cancel_) *cancel_ = true;
}

void DbUpdater::ChooseAndImport() {
  if (busy_) return;
  const QStringList files =
      FileDialogs::GetOpenFileNames(&window_, QString::fromUtf8(kDbFileFilter), lastOpenPath_);
  if (files.isEmpty()) return;
  lastOpenPath_ = files.constFirst();
  Import(files);
}

void DbUpdater::Import(const QStringList& files) {
  if (busy_ || files.isEmpty()) return;
  QStringList ordered = files;
  std::stable_partition(ordered.begin(), ordered.end(), IsPrefixFile);
  std::vector<std::filesystem::path> sources;
  for (const QString& f : ordered) sources.emplace_back(ToCorePath(f));
  // An installed copy leaves the database it ships alone: the import goes
  // to the user's data folder and is read from there on.
  Run(std::move(sources), phoneloc::ImportTargetIn(window_.AppDir()), false);
}

void DbUpdater::Run(std::vector<std::filesystem::path> sources, std::filesystem::path target, bool allowShrink) {
  SetBusy(true);
  proDbImport->setValue(0);
  lblDbImport->setText(QStringLiteral("正在更新号码库"));
  btnCancelImport->setEnabled(true);
  pnlDbImport->show();

  cancel_ = std::make_shared<std::atomic<bool>>(false);
  auto outcome = std::make_shared<Outcome>();
  outcome->sources = std::move(sources);
  outcome->target = std::move(target);
  importing_ = window_.Jobs().Start(
      JobRunner::Kind::Background,
      [outcome, allowShrink, cancel = cancel_, hook = hook_](JobControl& control) {
        control.total = kPermille;
        const auto progress = [&](double done) {
          if (hook) hook();
          control.done = static_cast<std::uint64_t>(std::clamp(static_cast<int>(done * kPermille), 0, kPermille));
          return !*cancel && !control.cancel;
        };
        const auto shrink = [allowShrink](std::size_t, std::size_t) { return allowShrink; };
        outcome->summary =
            phoneloc::ImportLocationData(outcome->sources, outcome->target, std::nullopt, progress, {}, shrink);
        outcome->kind = Outcome::Kind::Installed;
      },
      [this, outcome](const JobEnd& end) { WorkerDone(outcome, end); },
      [this](int permille) { ShowProgress(permille); });
}

void DbUpdater::Cancel() {
  if (!cancel_ || !importing_) return;
  *cancel_ = true;
  btnCancelImport->setEnabled(false);
  lblDbImport->setText(QStringLiteral("正在取消"));
}

void DbUpdater::ShowProgress(int permille) {
  if (busy_ && permille >= 0) proDbImport->setValue(permille);
}

void DbUpdater::WorkerDone(const std::shared_ptr<Outcome>& outcome, const JobEnd& end) {
  importing_ = false;
  try {
    if (end.error) std::rethrow_exception(end.error);
  } catch (const phoneloc::ImportCancelled&) {
    outcome->kind = Outcome::Kind::Cancelled;
  } catch (const phoneloc::ImportShrinkRefused& e) {
    // The worker cannot ask; the window asks, and a yes imports again.
    outcome->kind = Outcome::Kind::Shrinks;
    outcome->rowsBefore = e.rowsBefore;
    outcome->rowsAfter = e.rowsAfter;
  } catch (const std::exception& e) {
    outcome->kind = Outcome::Kind::Failed;
    outcome->message = UserErrorText(e, kImportFailedElsewhere);
    outcome->detail = e.what();
  } catch (...) {
    outcome->kind = Outcome::Kind::Failed;
    outcome->message = kImportFailedElsewhere;
    outcome->detail = "unknown error";
  }
  pending_ = outcome;
  if (outcome->kind == Outcome::Kind::Installed) {
    // Data.mdb is replaced already; the table in memory follows once no
    // batch is using it.
    proDbImport->setValue(kPermille);
    btnCancelImport->setEnabled(false);
    lblDbImport->setText(QStringLiteral("正在装载新号码库"));
  }
  Conclude();
}

void DbUpdater::Conclude() {
  if (!pending_) return tmrInstall->stop();
  if (window_.IsRunning()) {
    tmrInstall->start();
    return;
  }
  tmrInstall->stop();
  const std::shared_ptr<Outcome> outcome = std::move(pending_);
  pending_.reset();
  pnlDbImport->hide();
  SetBusy(false);

  phoneloc::Reporter& reports = window_.Reports();
  switch (outcome->kind) {
    case Outcome::Kind::Installed: {
      phoneloc::AppCore& core = window_.Core();
      core.SetDatabasePath(outcome->target);
      core.LoadLocationDatabase();
      std::string caption = kMainCaption;
      core.ShowDatabaseDate(caption);
      window_.setWindowTitle(QString::fromStdString(caption));
      const auto& s = outcome->summary;
      std::string text = kDbUpdateDone;
      text += "共有号码段" + phoneloc::GroupedCount(s.rowsWritten) + "条";
      if (!s.date.empty()) text += "，数据日期：" + s.date;
      text += "。";
      // The grid keeps what it was looked up with until the user asks.
      if (phoneloc::LookedUpElsewhere(window_.Table(), core.SharedLocations()))
        text += std::string("\r\n") + kKeptResults;
      reports.ShowInfoBox(text, "提示");
      emit importEnded(true);
      return;
    }
    case Outcome::Kind::Cancelled:
      emit importEnded(false);
      return;
    case Outcome::Kind::Failed:
      LogHandlerError("Updating the location database failed: " + outcome->detail);
      reports.ShowErrorBox(std::string(kDbUpdateFailed) + "\r\n" + outcome->message, "错误");
      emit importEnded(false);
      return;
    case Outcome::Kind::Shrinks: {
      const QString question = QStringLiteral(
                                   "新号码库只有 %1 条号码段，不到现有号码库（%2 条）的一半，"
                                   "可能是文件不完整。\r\n仍要替换现有号码库吗？")
                                   .arg(Count(outcome->rowsAfter), Count(outcome->rowsBefore));
      if (MessageBoxes::Ask(&window_, question, QStringLiteral("提示")))
        return Run(outcome->sources, outcome->target, true);
      emit importEnded(false);
      return;
    }
  }
}

void DbUpdater::SetBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged(busy);
}

}  // namespace phoneloc::ui
