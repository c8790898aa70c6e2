#include "ui/frame/QtReporter.h"

#include <QApplication>
#include <QString>

#include "ui/frame/MessageBoxes.h"

namespace phoneloc::ui {

void QtReporter::ShowBox(phoneloc::BoxIcon icon, std::string_view text, std::string_view caption) {
  MessageBoxes::Show(QApplication::activeWindow(), icon,
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                     QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

}  // namespace phoneloc::ui
