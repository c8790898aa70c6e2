#include "UiFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include "TestPaths.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/InputMemo.h"
#include "support/TestDb.h"

namespace phoneloc::ui::test {

AppFolder::AppFolder(bool withDatabase) {
  if (withDatabase) phoneloc::test::MakeTestDatabase(dir_ / "Data.mdb", phoneloc::test::SampleRows());
}

void AppFolder::Write(std::string_view name, std::string_view bytes) const {
  phoneloc::test::WriteFile(dir_ / name, bytes);
}

std::string AppFolder::Read(std::string_view name) const {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dir_ / name, ec)) return {};
  return phoneloc::test::ReadFile(dir_ / name);
}

std::string AppFolder::ErrorLog() const { return Read("ErrorLog.txt"); }

void AppFolder::AddShippedSkins() const {
  for (const char* name : {"Office2013.skinres", "Office2016Dark.skinres"})
    std::filesystem::copy_file(std::filesystem::path(PHONELOC_APP_DIR) / name, dir_ / name,
                               std::filesystem::copy_options::overwrite_existing);
}

QPointer<TfrmF_Main> OpenMainWindow(const AppFolder& folder, bool waitForFetches) {
  // Answers primed for an earlier window's questions do not carry over.
  MessageBoxes::ClearPrimedAnswers();
  QPointer<TfrmF_Main> w = new TfrmF_Main(folder.path());
  w->resize(1100, 700);
  w->show();
  QCoreApplication::processEvents();
  if (waitForFetches && !QTest::qWaitFor([&] { return !w || w->PendingFetches() == 0; }, 30000))
    QTest::qFail("the pages fetched at the start did not come or fail within 30 s", __FILE__, __LINE__);
  return w;
}

void CloseMainWindow(QPointer<TfrmF_Main>& window) {
  if (window) window->close();
  if (window) delete window.data();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void OnNextModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal window is on the stack as soon as it is shown, but it has the
    // focus only once the window system has activated it: a timer that was
    // due already may fire in between.
    const bool ready = modal && modal->isActiveWindow();
    if (!ready && ++*tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (modal) action(modal);
  });
  timer->start();
}

QString LastBoxText() {
  const auto& h = MessageBoxes::History();
  return h.empty() ? QString() : h.back().text;
}

int BoxCount() { return static_cast<int>(MessageBoxes::History().size()); }

bool WaitForJob(TfrmF_Main& window) {
  // Generous: a loaded machine runs the tests in parallel.
  constexpr int kJobTimeoutMs = 60000;
  QPointer<TfrmF_Main> w(&window);
  return QTest::qWaitFor([&] { return w.isNull() || !w->IsRunning(); }, kJobTimeoutMs);
}

QString PathIn(const AppFolder& folder, const std::string& name) {
  return QString::fromStdString((folder / name).string());
}

void ClickExport(TfrmF_Main& window) {
  Find<QToolButton>(&window, "btnExport")->click();
  QVERIFY(WaitForJob(window));
}

void RunMemoBatch(TfrmF_Main& window, const QString& text) {
  window.Memo()->setPlainText(text);
  Find<QPushButton>(&window, "btnStart")->click();
}

QList<QStringList> CsvRows(const std::string& bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  QList<QStringList> rows;
  for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) rows << line.split(',');
  return rows;
}

}  // namespace phoneloc::ui::test
