#pragma once
// The program's pictures: toolbar icons shipped as SVG resources and the
// small pictures drawn at run time.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace phoneloc::ui {

// An icon of the resources by its base name ("open", "export", ...).
QIcon AppIcon(const QString& name);
// The chat badge beside the contact line (77 by 22 pixels).
QPixmap ChatBadge();

}  // namespace phoneloc::ui
