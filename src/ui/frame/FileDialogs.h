#pragma once
// The open and save dialogs of the program. Tests prime the next answer
// instead of driving a real dialog.
#include <QString>
#include <QStringList>
#include <functional>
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
  int initialFilter = 0;      // the filter entry in use when it opened
  QStringList encodingEntries;  // the save dialog's choice of encoding, when it had one
  QString checkLabel;           // its check box, when it had one
};

// A further choice the save dialog offers under the name ("分组导出："), a
// combo box of entries; selected is the entry in use, in and out.
struct SaveChoice {
  QString label;
  QStringList entries;
  int selected = 0;
  // When set, the choice follows the filter entry in use: the entry to
  // show for it, or -1 where the choice does not apply (disabled then, and
  // selected -1 at the end).
  std::function<int(int filter)> entryFor;
};

// A check box the save dialog offers under its choices; checked in and out.
struct SaveCheck {
  QString label;
  bool checked = false;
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
  // given, is the filter entry in use when the dialog opens (0 = first) and
  // receives the one in use at the end. encoding is a second choice (object
  // name cboEncoding), check a check box (chkOption).
  static QString GetSaveFileName(QWidget* parent, const QString& filter, const QString& initialPath,
                                 const QString& defaultSuffix, int* selectedFilter = nullptr,
                                 SaveChoice* choice = nullptr, SaveChoice* encoding = nullptr,
                                 SaveCheck* check = nullptr);

  // The next dialog returns this path (empty: cancelled) without showing,
  // with this filter entry and this entry of its further choice in use.
  static void SetNextFileName(const QString& path, int selectedFilter = 0, int choice = 0);
  // And, for the next save dialog, this entry of its encoding choice (-1:
  // the one it would show for the filter) and this state of its check box.
  static void SetNextSaveOptions(int encoding, bool check);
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
