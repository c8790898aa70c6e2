#include "ui/web/SilentWebPage.h"

#include <QAuthenticator>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

#include "ui/frame/ErrorGuard.h"
#include "ui/frame/Shell.h"
#include "core/web/WebAddress.h"

namespace phoneloc::ui {

SilentWebPage::SilentWebPage(QObject* parent)
    : QWebEnginePage(parent), onNewWindow_(&OpenNewWindowInBrowser) {
  settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);

  // Every question a page may ask is answered "no" without asking the user.
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
          });
  connect(this, &QWebEnginePage::authenticationRequired, this,
          [](const QUrl&, QAuthenticator* auth) { *auth = QAuthenticator(); });
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl&, QAuthenticator* auth, const QString&) { *auth = QAuthenticator(); });
  connect(this, &QWebEnginePage::fullScreenRequested, this,
          [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            // Not opened in the page: left alone, the request fails quietly.
            RequestNewWindow(request.requestedUrl(), request.isUserInitiated());
          });
}

void SilentWebPage::RequestNewWindow(const QUrl& url, bool userInitiated) {
  Guarded([&] {
    if (onNewWindow_) onNewWindow_(url, userInitiated);
  });
}

bool SilentWebPage::IsAllowedScheme(const QUrl& url) {
  const QString s = url.scheme().toLower();
  return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("about") ||
         s == QLatin1String("data") || s == QLatin1String("blob");
}

void SilentWebPage::javaScriptAlert(const QUrl&, const QString&) { ++suppressed_; }

bool SilentWebPage::javaScriptConfirm(const QUrl&, const QString&) {
  ++suppressed_;
  return false;
}

bool SilentWebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  ++suppressed_;
  return false;
}

void SilentWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                             const QString&) {}

QStringList SilentWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
  return {};
}

bool SilentWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  return IsAllowedScheme(url);
}

void OpenNewWindowInBrowser(const QUrl& url, bool userInitiated) {
  if (!userInitiated) return;
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  if (phoneloc::IsWebAddress(address)) OpenAddress(QString::fromStdString(address));
}

}  // namespace phoneloc::ui
