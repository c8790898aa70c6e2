#include "ui/frame/PrepareComponents.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <system_error>

#include "ui/frame/ErrorGuard.h"
#include "ui/frame/F_BaseFormStyle.h"
#include "ui/frame/Localizer.h"
#include "ui/frame/Ribbon.h"
#include "ui/frame/SkinController.h"

namespace phoneloc::ui {
namespace {

// Exact classes only: a class derived under another name does not count.
template <class T>
bool IsExactly(const QObject* o) {
  return o->metaObject() == &T::staticMetaObject;
}

bool IsSeeThroughKind(const QWidget* w) {
  // Panels, labels, check boxes and tab pages show their window's
  // background; views and editors keep their own, and so do the drawing
  // areas inside them.
  if (qobject_cast<const QAbstractScrollArea*>(w->parentWidget())) return false;
  if (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w)) return true;
  if (w->metaObject() == &QFrame::staticMetaObject || w->metaObject() == &QWidget::staticMetaObject)
    return true;
  return IsExactly<RibbonGroup>(w);
}

}  // namespace

void ApplyDevLocal(Localizer& localizer, const std::filesystem::path& appDir) {
  const std::filesystem::path file = appDir / kDevLocalFile;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    LogHandlerError("DevLocal.ini not Found!");
    return;
  }
  try {
    localizer.SetFileName(file);
    localizer.SetActive(true);
    localizer.SetLocale(kLocaleChinesePrc);
  } catch (...) {
    LogCurrentException();
  }
}

void PrepareComponents(QWidget* window) {
  auto* form = qobject_cast<TfrmF_BaseFormStyle*>(window);
  for (QObject* o : window->findChildren<QObject*>()) {
    if (o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (IsSeeThroughKind(w)) w->setAutoFillBackground(false);
    }
    if (IsExactly<RibbonBar>(o)) static_cast<RibbonBar*>(o)->SetColorScheme(kUserSkin);
    if (IsExactly<Localizer>(o) && form) ApplyDevLocal(*static_cast<Localizer*>(o), form->AppDir());
  }
}

}  // namespace phoneloc::ui
