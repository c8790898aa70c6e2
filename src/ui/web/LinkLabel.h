#pragma once
// The status bar's link label lblURL: a caption in red bold and the address
// it opens. What came from the web is shown as plain text, never as markup.
#include <QString>

class QLabel;

namespace phoneloc::ui {

void SetLinkLabel(QLabel* label, const QString& caption, const QString& address);
QString LinkLabelCaption(const QLabel* label);
QString LinkLabelAddress(const QLabel* label);
// What a click opens now: the address, or the caption when the address is
// blank; empty unless that is an http or https address.
QString LinkLabelTarget(const QLabel* label);
// The label's click: opens its target in the user's browser.
void OpenLinkLabel(QLabel* label);

}  // namespace phoneloc::ui
