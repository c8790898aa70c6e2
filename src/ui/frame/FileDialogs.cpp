#include "ui/frame/FileDialogs.h"

#include <QCheckBox>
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
struct PrimedOptions {
  int encoding = -1;
  bool check = false;
};
std::optional<PrimedOptions> g_primedOptions;

// A label and a combo box on a new row under the dialog's own fields.
QComboBox* AddChoice(QFileDialog& dlg, QGridLayout* grid, const SaveChoice& choice, const QString& name) {
  auto* combo = new QComboBox(&dlg);
  combo->setObjectName(name);
  combo->addItems(choice.entries);
  combo->setCurrentIndex(choice.selected);
  auto* label = new QLabel(choice.label, &dlg);
  label->setBuddy(combo);
  const int row = grid->rowCount();
  grid->addWidget(label, row, 0);
  grid->addWidget(combo, row, 1);
  return combo;
}
std::optional<FileDialogRequest> g_last;

// The extension of a filter's first pattern ("*.xls" gives "xls").
QString SuffixOf(const QString& nameFilter) {
  static const QRegularExpression re(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  auto m = re.match(nameFilter.mid(nameFilter.lastIndexOf('(')));
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// The index of the entry in use. With its details hidden, the dialog names
// the entry without the patterns ToNameFilters put after the label.
int FilterInUse(const QFileDialog& dlg, const QStringList& nameFilters) {
  const QString shown = dlg.selectedNameFilter();
  for (qsizetype i = 0; i < nameFilters.size(); ++i)
    if (nameFilters[i] == shown || nameFilters[i].left(nameFilters[i].lastIndexOf(QStringLiteral(" ("))) == shown)
      return static_cast<int>(i);
  return -1;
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
  g_last = FileDialogRequest{false, ToNameFilters(filter), initialPath, QString(), {}, 0, {}, {}};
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
  g_last = FileDialogRequest{false, ToNameFilters(filter), initialPath, QString(), {}, 0, {}, {}};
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
                                     const QString& defaultSuffix, int* selectedFilter, SaveChoice* choice,
                                     SaveChoice* encoding, SaveCheck* check) {
  const int initialFilter = selectedFilter ? *selectedFilter : 0;
  g_last = FileDialogRequest{true,
                             ToNameFilters(filter),
                             initialPath,
                             defaultSuffix,
                             choice ? choice->entries : QStringList(),
                             initialFilter,
                             encoding ? encoding->entries : QStringList(),
                             check ? check->label : QString()};
  auto entryFor = [](const SaveChoice& c, int filterIndex) {
    return c.entryFor ? c.entryFor(filterIndex) : c.selected;
  };
  if (g_primed) {
    Primed p = *g_primed;
    g_primed.reset();
    const PrimedOptions options = g_primedOptions.value_or(PrimedOptions{-1, check && check->checked});
    g_primedOptions.reset();
    if (selectedFilter) *selectedFilter = p.filter;
    if (choice) choice->selected = p.choice;
    if (encoding) {
      const int shown = entryFor(*encoding, p.filter);
      encoding->selected = shown < 0 ? -1 : options.encoding >= 0 ? options.encoding : shown;
    }
    if (check) check->checked = options.check;
    return p.paths.value(0);
  }
  QFileDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgSave"));
  QComboBox* cboChoice = nullptr;
  QComboBox* cboEncoding = nullptr;
  QCheckBox* chkOption = nullptr;
  if (choice || encoding || check) {
    // The platform's own dialog takes no widgets of ours.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) {
      if (choice) cboChoice = AddChoice(dlg, grid, *choice, QStringLiteral("cboChoice"));
      if (encoding) cboEncoding = AddChoice(dlg, grid, *encoding, QStringLiteral("cboEncoding"));
      if (check) {
        chkOption = new QCheckBox(check->label, &dlg);
        chkOption->setObjectName(QStringLiteral("chkOption"));
        chkOption->setChecked(check->checked);
        grid->addWidget(chkOption, grid->rowCount(), 1);
      }
    }
  }
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::HideNameFilterDetails);
  dlg.setNameFilters(g_last->nameFilters);
  dlg.setDefaultSuffix(defaultSuffix);
  // A name typed without extension takes the extension of the filter in
  // use, as users of other desktop programs expect.
  const QStringList nameFilters = g_last->nameFilters;
  // The encoding shown is the one of the type in use; a type without one
  // leaves the choice disabled.
  auto followFilter = [&](int index) {
    if (!cboEncoding || !encoding->entryFor) return;
    const int entry = encoding->entryFor(index);
    cboEncoding->setEnabled(entry >= 0);
    if (entry >= 0) cboEncoding->setCurrentIndex(entry);
  };
  QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString& f) {
    QString s = SuffixOf(f);
    if (!s.isEmpty()) dlg.setDefaultSuffix(s);
    followFilter(FilterInUse(dlg, nameFilters));
  });
  if (initialFilter > 0 && initialFilter < nameFilters.size()) {
    dlg.selectNameFilter(nameFilters[initialFilter]);
    const QString s = SuffixOf(nameFilters[initialFilter]);
    if (!s.isEmpty()) dlg.setDefaultSuffix(s);
  }
  followFilter(initialFilter);
  if (!initialPath.isEmpty()) dlg.selectFile(initialPath);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  const int usedFilter = FilterInUse(dlg, nameFilters);
  if (selectedFilter) *selectedFilter = usedFilter;
  if (choice && cboChoice) choice->selected = cboChoice->currentIndex();
  if (encoding && cboEncoding) encoding->selected = cboEncoding->isEnabled() ? cboEncoding->currentIndex() : -1;
  if (check && chkOption) check->checked = chkOption->isChecked();
  return dlg.selectedFiles().constFirst();
}

void FileDialogs::SetNextFileName(const QString& path, int selectedFilter, int choice) {
  g_primed = Primed{QStringList{path}, selectedFilter, choice};
}
void FileDialogs::SetNextSaveOptions(int encoding, bool check) { g_primedOptions = PrimedOptions{encoding, check}; }
void FileDialogs::SetNextFileNames(const QStringList& paths) { g_primed = Primed{paths, 0}; }
void FileDialogs::ClearPrimed() {
  g_primed.reset();
  g_primedOptions.reset();
}
const std::optional<FileDialogRequest>& FileDialogs::LastRequest() { return g_last; }
void FileDialogs::ClearLastRequest() { g_last.reset(); }

}  // namespace phoneloc::ui
