#include "ui/frame/FileDialogs.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>

namespace phoneloc::ui {
namespace {

struct Primed {
  QStringList paths;
  int filter = 0;
  int choice = 0;
};
std::optional<Primed> g_primed;
std::optional<FileDialogRequest> g_last;

// The extension of a filter's first pattern ("*.xls" gives "xls").
QString SuffixOf(const QString& nameFilter) {
  static const QRegularExpression re(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  auto m = re.match(nameFilter.mid(nameFilter.lastIndexOf('(')));
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

}  // namespace

QStringList FileDialogs::ToNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      QString t = p.trimmed();
      if (!patterns.contains(t)) patterns << t;
    }
    for (const QString& p : QStringList(patterns)) {
      QString upper = p.toUpper();
      if (!patterns.contains(upper)) patterns << upper;
    }
    result << parts[i] + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  return result;
}

QString FileDialogs::GetOpenFileName(QWidget* parent, const QString& filter,
                                     const QString& initialPath) {
  g_last = FileDialogRequest{false, ToNameFilters(filter), initialPath, QString(), {}};
  if (g_primed) {
    QString p = g_primed->paths.value(0);
    g_primed.reset();
    return p;
  }
  QFileDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgOpen1"));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of a file that does not exist is accepted; the batch run
  // tells the user what is wrong with it.
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::HideNameFilterDetails);
  dlg.setNameFilters(g_last->nameFilters);
  if (!initialPath.isEmpty()) dlg.selectFile(initialPath);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().constFirst();
}

QStringList FileDialogs::GetOpenFileNames(QWidget* parent, const QString& filter,
                                          const QString& initialPath) {
  g_last = FileDialogRequest{false, ToNameFilters(filter), initialPath, QString(), {}};
  if (g_primed) {
    QStringList p = g_primed->paths;
    g_primed.reset();
    p.removeAll(QString());
    return p;
  }
  QFileDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgOpenFiles"));
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFiles);
  dlg.setOption(QFileDialog::HideNameFilterDetails);
  dlg.setNameFilters(g_last->nameFilters);
  if (!initialPath.isEmpty()) dlg.selectFile(initialPath);
  if (dlg.exec() != QDialog::Accepted) return {};
  return dlg.selectedFiles();
}

QString FileDialogs::GetSaveFileName(QWidget* parent, const QString& filter, const QString& initialPath,
                                     const QString& defaultSuffix, int* selectedFilter, SaveChoice* choice) {
  g_last = FileDialogRequest{true, ToNameFilters(filter), initialPath, defaultSuffix,
                             choice ? choice->entries : QStringList()};
  if (g_primed) {
    Primed p = *g_primed;
    g_primed.reset();
    if (selectedFilter) *selectedFilter = p.filter;
    if (choice) choice->selected = p.choice;
    return p.paths.value(0);
  }
  QFileDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgSave"));
  QComboBox* cboChoice = nullptr;
  if (choice) {
    // The platform's own dialog takes no widgets of ours.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
      cboChoice = new QComboBox(&dlg);
      cboChoice->setObjectName(QStringLiteral("cboChoice"));
      cboChoice->addItems(choice->entries);
      cboChoice->setCurrentIndex(choice->selected);
      auto* label = new QLabel(choice->label, &dlg);
      label->setBuddy(cboChoice);
      const int row = grid->rowCount();
      grid->addWidget(label, row, 0);
      grid->addWidget(cboChoice, row, 1);
    }
  }
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::HideNameFilterDetails);
  dlg.setNameFilters(g_last->nameFilters);
  dlg.setDefaultSuffix(defaultSuffix);
  // A name typed without extension takes the extension of the filter in
  // use, as users of other desktop programs expect.
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
    QString s = SuffixOf(f);
    if (!s.isEmpty()) dlg.setDefaultSuffix(s);
  });
  if (!initialPath.isEmpty()) dlg.selectFile(initialPath);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  if (selectedFilter)
    *selectedFilter = static_cast<int>(g_last->nameFilters.indexOf(dlg.selectedNameFilter()));
  if (choice && cboChoice) choice->selected = cboChoice->currentIndex();
  return dlg.selectedFiles().constFirst();
}

void FileDialogs::SetNextFileName(const QString& path, int selectedFilter, int choice) {
  g_primed = Primed{QStringList{path}, selectedFilter, choice};
}
void FileDialogs::SetNextFileNames(const QStringList& paths) { g_primed = Primed{paths, 0}; }
void FileDialogs::ClearPrimed() { g_primed.reset(); }
const std::optional<FileDialogRequest>& FileDialogs::LastRequest() { return g_last; }
void FileDialogs::ClearLastRequest() { g_last.reset(); }

}  // namespace phoneloc::ui
