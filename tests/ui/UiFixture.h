#pragma once
// What the window tests share: an application folder of their own with a
// small location database, the main window opened over it, and helpers to
// find controls and to answer modal windows.
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui/app/F_Main.h"
#include "support/TempDir.h"

namespace phoneloc::ui::test {

class AppFolder {
 public:
  // With the sample database unless told otherwise.
  explicit AppFolder(bool withDatabase = true);
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  std::string ErrorLog() const;
  // Copies the shipped skin files into this folder.
  void AddShippedSkins() const;

 private:
  phoneloc::test::TempDir dir_;
};

// Creates and shows the main window; the boxes it shows are recorded. With
// waitForFetches, returns once the pages fetched at the start have come
// (or failed), as a user sees the window some moments after its start.
QPointer<TfrmF_Main> OpenMainWindow(const AppFolder& folder, bool waitForFetches = true);
// Closes it if still open and waits until it is freed.
void CloseMainWindow(QPointer<TfrmF_Main>& window);

template <class T>
T* Find(QObject* root, const char* name) {
  return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Runs action on the next modal window once it is shown (polled by a
// timer, without sleeping), then returns; the action must close it.
void OnNextModal(std::function<void(QWidget* modal)> action);

// The text of the last recorded message box, "" when none.
QString LastBoxText();
int BoxCount();

// The lines of a CSV export without its BOM; fields split at commas (the
// test data has none inside).
QList<QStringList> CsvRows(const std::string& bytes);

// Waits until the window's job (a workbook being read, an export) has
// ended and its outcome has been told; false when it did not end in time.
bool WaitForJob(TfrmF_Main& window);
#define WAIT_FOR_JOB(w) QVERIFY(::phoneloc::ui::test::WaitForJob(*(w)))

// Runs a batch over the given memo text from the start button.
void RunMemoBatch(TfrmF_Main& window, const QString& text);

// A file's path in the folder, as the file dialogs give it.
QString PathIn(const AppFolder& folder, const std::string& name);

// Clicks "导出" and waits for the export to end.
void ClickExport(TfrmF_Main& window);

}  // namespace phoneloc::ui::test
