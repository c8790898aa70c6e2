#include "ui/web/WebViews.h"

#include <QLayout>
#include <QWebEngineView>

#include "ui/web/SilentWebPage.h"
#include "core/web/WebAddress.h"

namespace phoneloc::ui {

QWebEngineView* CreateSilentView(QWidget* parent, const QString& objectName) {
  auto* view = new QWebEngineView(parent);
  view->setObjectName(objectName);
  view->setPage(new SilentWebPage(view));
  view->setContextMenuPolicy(Qt::NoContextMenu);
  return view;
}

QWebEngineView* EnsureWebView(QWidget*& slot) {
  if (auto* view = qobject_cast<QWebEngineView*>(slot)) return view;
  QWidget* placeholder = slot;
  QWidget* parent = placeholder->parentWidget();
  QWebEngineView* view = CreateSilentView(parent, placeholder->objectName());
  if (QLayout* layout = parent ? parent->layout() : nullptr) {
    delete layout->replaceWidget(placeholder, view);
  } else {
    view->setGeometry(placeholder->geometry());
  }
  view->setVisible(!placeholder->isHidden());
  slot = view;
  delete placeholder;
  return view;
}

SilentWebPage* SilentPageOf(QWidget* view) {
  auto* v = qobject_cast<QWebEngineView*>(view);
  return v ? qobject_cast<SilentWebPage*>(v->page()) : nullptr;
}

void Navigate(QWebEngineView* view, const std::string& address) {
  if (phoneloc::IsWebAddress(address)) view->setUrl(QUrl(QString::fromStdString(address)));
  else view->setUrl(QUrl(QStringLiteral("about:blank")));
}

}  // namespace phoneloc::ui
