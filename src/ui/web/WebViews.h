#pragma once
// The embedded browsers. A view starts the browser engine and its page
// processes, so the window keeps a plain placeholder in its place and makes
// the view only when something is to be shown in it.
#include <QWidget>
#include <string>

class QWebEngineView;

namespace phoneloc::ui {

class SilentWebPage;

// A view with a SilentWebPage, named objectName, without a context menu
// (it would offer to save and download).
QWebEngineView* CreateSilentView(QWidget* parent, const QString& objectName);

// The view in place of slot: a placeholder is replaced (same name, same
// place in its parent's layout) and deleted; a view already there is kept.
QWebEngineView* EnsureWebView(QWidget*& slot);

// The view's page, when it is silent.
SilentWebPage* SilentPageOf(QWidget* view);

// Shows the address in the view: an http or https address, anything else as
// an empty page.
void Navigate(QWebEngineView* view, const std::string& address);

}  // namespace phoneloc::ui
