#pragma once
// The open and save dialogs of the program. Tests prime the next answer
// instead of driving a real dialog.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace phoneloc::ui {

// What the program asked the last dialog, for tests.
struct FileDialogRequest {
  bool save = false;
  QStringList nameFilters;
  QString initialPath;
  QString defaultSuffix;
  QStringList choiceEntries;  // the save dialog's extra choice, when it had one
};

// A further choice the save dialog offers under the name ("分组导出："), a
// combo box of entries; selected is the entry in use, in and out.
struct SaveChoice {
  QString label;
  QStringList entries;
  int selected = 0;
};

class FileDialogs {
 public:
  // filter is written "label|*.a;*.b|label2|*.c". Returns the chosen full
  // path, or an empty text when the user cancelled.
  static QString GetOpenFileName(QWidget* parent, const QString& filter, const QString& initialPath);
  // Several existing files at once, in the order the dialog gives them;
  // empty when the user cancelled.
  static QStringList GetOpenFileNames(QWidget* parent, const QString& filter, const QString& initialPath);
  // The replace question is asked for an existing file. selectedFilter, when
  // given, receives the index of the filter entry in use (0 = first).
  static QString GetSaveFileName(QWidget* parent, const QString& filter, const QString& initialPath,
                                 const QString& defaultSuffix, int* selectedFilter = nullptr,
                                 SaveChoice* choice = nullptr);

  // The next dialog returns this path (empty: cancelled) without showing,
  // with this filter entry and this entry of its further choice in use.
  static void SetNextFileName(const QString& path, int selectedFilter = 0, int choice = 0);
  // The next dialog that takes several files returns these.
  static void SetNextFileNames(const QStringList& paths);
  static void ClearPrimed();
  static const std::optional<FileDialogRequest>& LastRequest();
  static void ClearLastRequest();

  // "label|*.a;*.b" as Qt name filters; upper-case patterns are added
  // because Linux file names are case-sensitive.
  static QStringList ToNameFilters(const QString& filter);
};

}  // namespace phoneloc::ui
