#include "frame/MessageBoxes.h"

#include <QMessageBox>

namespace phoneloc::ui {
namespace {

bool g_autoAnswer = false;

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

}  // namespace

void MessageBoxes::Show(QWidget* parent, phoneloc::BoxIcon icon, const QString& text,
                        const QString& caption) {
  auto& h = HistoryStore();
  h.push_back({icon, text, caption});
  while (h.size() > kHistoryLimit) h.pop_front();
  if (g_autoAnswer) return;

  // Texts from the core end lines the Windows way.
  QString shown = text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QMessageBox box(ToQt(icon), caption, shown, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void MessageBoxes::SetAutoAnswer(bool on) { g_autoAnswer = on; }
bool MessageBoxes::AutoAnswer() { return g_autoAnswer; }
const std::deque<ShownBox>& MessageBoxes::History() { return HistoryStore(); }
void MessageBoxes::ClearHistory() { HistoryStore().clear(); }

}  // namespace phoneloc::ui
