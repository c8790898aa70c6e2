#include "ui/frame/MessageBoxes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

namespace phoneloc::ui {
namespace {

bool g_autoAnswer = false;

std::deque<int>& PrimedAnswers() {
  static std::deque<int> a;
  return a;
}

int NextAnswer(int fallback) {
  auto& a = PrimedAnswers();
  if (a.empty()) return fallback;
  const int answer = a.front();
  a.pop_front();
  return answer;
}

// A dialog has a close box and no other title-bar button.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

std::deque<ShownBox>& HistoryStore() {
  static std::deque<ShownBox> h;
  return h;
}

QMessageBox::Icon ToQt(phoneloc::BoxIcon icon) {
  switch (icon) {
    case phoneloc::BoxIcon::Error:
      return QMessageBox::Critical;
    case phoneloc::BoxIcon::Warning:
      return QMessageBox::Warning;
    case phoneloc::BoxIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

void Record(ShownBox box) {
  auto& h = HistoryStore();
  h.push_back(std::move(box));
  while (h.size() > MessageBoxes::kHistoryLimit) h.pop_front();
}

QString WindowsLines(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

}  // namespace

void MessageBoxes::Show(QWidget* parent, phoneloc::BoxIcon icon, const QString& text,
                        const QString& caption) {
  Record({icon, text, caption});
  if (g_autoAnswer) return;

  // Texts from the core end lines the Windows way.
  QMessageBox box(ToQt(icon), caption, WindowsLines(text), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlags(kDialogFlags);
  box.exec();
}

int MessageBoxes::Offer(QWidget* parent, phoneloc::BoxIcon icon, const QString& text, const QString& caption,
                        const QStringList& offers) {
  Record({icon, text, caption, false, offers});
  if (g_autoAnswer) {
    const int answer = NextAnswer(-1);
    return answer >= 0 && answer < offers.size() ? answer : -1;
  }
  QMessageBox box(ToQt(icon), caption, WindowsLines(text), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlags(kDialogFlags);
  std::vector<QAbstractButton*> buttons;
  for (const QString& offer : offers) buttons.push_back(box.addButton(offer, QMessageBox::ActionRole));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return -1;
}

bool MessageBoxes::Ask(QWidget* parent, const QString& text, const QString& caption) {
  Record({phoneloc::BoxIcon::Warning, text, caption, true});
  if (g_autoAnswer) return NextAnswer(1) != 0;
  QMessageBox box(QMessageBox::Question, caption, WindowsLines(text), QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("questionBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlags(kDialogFlags);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

int MessageBoxes::Choose(QWidget* parent, const QString& text, const QString& caption,
                         const QStringList& items, const QString& noneCaption) {
  Record({phoneloc::BoxIcon::Information, text, caption, true});
  if (g_autoAnswer) {
    const int answer = NextAnswer(items.isEmpty() ? -1 : 0);
    if (answer == kChoiceCancelled) return answer;
    return answer >= 0 && answer < items.size() ? answer : -1;
  }
  QDialog dlg(parent, kDialogFlags);
  dlg.setObjectName(QStringLiteral("chooseBox"));
  dlg.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel(WindowsLines(text), &dlg);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("lstChoices"));
  list->addItems(items);
  if (!items.isEmpty()) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dlg);
  QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnChooseOk"));
  QPushButton* none = buttons->addButton(noneCaption, QDialogButtonBox::RejectRole);
  none->setObjectName(QStringLiteral("btnChooseNone"));
  ok->setEnabled(!items.isEmpty());
  // Only the button says "none": Esc and the close box reject the dialog
  // and cancel what asked.
  constexpr int kNone = 2;
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(none, &QPushButton::clicked, &dlg, [&dlg] { dlg.done(kNone); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  layout->addWidget(buttons);
  const int result = dlg.exec();
  if (result == kNone) return -1;
  if (result != QDialog::Accepted) return kChoiceCancelled;
  return list->currentRow();
}

void MessageBoxes::SetAutoAnswer(bool on) { g_autoAnswer = on; }
void MessageBoxes::PrimeAnswer(int answer) { PrimedAnswers().push_back(answer); }
void MessageBoxes::ClearPrimedAnswers() { PrimedAnswers().clear(); }
bool MessageBoxes::AutoAnswer() { return g_autoAnswer; }
const std::deque<ShownBox>& MessageBoxes::History() { return HistoryStore(); }
void MessageBoxes::ClearHistory() { HistoryStore().clear(); }

}  // namespace phoneloc::ui
