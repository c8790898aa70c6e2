#include "ui/web/LinkLabel.h"

#include <QLabel>

#include "ui/frame/Shell.h"
#include "core/web/WebAddress.h"

namespace phoneloc::ui {

void SetLinkLabel(QLabel* label, const QString& caption, const QString& address) {
  label->setProperty("caption", caption);
  label->setProperty("address", address);
  const QString text = caption.toHtmlEscaped();
  const bool opens = !LinkLabelTarget(label).isEmpty();
  label->setTextFormat(Qt::RichText);
  // The address itself stays out of the markup: a click asks the label.
  // A caption that opens nothing is shown disabled, not in the link's red.
  label->setText(opens ? QStringLiteral("<a href=\"#\" style=\"color:#e00000; font-weight:bold; "
                                        "text-decoration:none;\">%1</a>").arg(text)
                       : QStringLiteral("<span style=\"font-weight:bold;\">%1</span>").arg(text));
  label->setEnabled(opens);
  label->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
  label->setToolTip(opens ? LinkLabelTarget(label) : QString());
}

QString LinkLabelCaption(const QLabel* label) { return label->property("caption").toString(); }

QString LinkLabelAddress(const QLabel* label) { return label->property("address").toString(); }

QString LinkLabelTarget(const QLabel* label) {
  return QString::fromStdString(phoneloc::LinkOpenTarget(LinkLabelCaption(label).toStdString(),
                                                         LinkLabelAddress(label).toStdString()));
}

void OpenLinkLabel(QLabel* label) {
  const QString target = LinkLabelTarget(label);
  if (!target.isEmpty()) OpenAddress(target);
}

}  // namespace phoneloc::ui
