#pragma once
// A web page that shows nothing of its own: no script dialogs, no error
// pages, no file, permission or password questions. Only web addresses are
// loaded, and a new window that the user asks for opens in the user's own
// browser instead of inside the program.
#include <QUrl>
#include <QWebEnginePage>
#include <functional>

namespace phoneloc::ui {

class SilentWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit SilentWebPage(QObject* parent = nullptr);

  // What happens when the page asks for a new window; by default
  // OpenNewWindowInBrowser. The owner of the view may add its own step.
  using NewWindowHandler = std::function<void(const QUrl& url, bool userInitiated)>;
  void SetNewWindowHandler(NewWindowHandler handler) { onNewWindow_ = std::move(handler); }
  // The page asked for a new window showing url.
  void RequestNewWindow(const QUrl& url, bool userInitiated);

  // Script dialogs answered silently so far.
  int SuppressedDialogs() const { return suppressed_; }

  // Schemes a page may show: the web's own, and the blank and inline pages
  // that web pages build their frames from. Everything else (file:, mailto:,
  // the custom schemes that start programs) is refused.
  static bool IsAllowedScheme(const QUrl& url);

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                        QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  NewWindowHandler onNewWindow_;
  int suppressed_ = 0;
};

// A new window asked for by the user's click opens in the user's browser when
// its address is an http or https one; windows that pages open by themselves
// are dropped.
void OpenNewWindowInBrowser(const QUrl& url, bool userInitiated);

}  // namespace phoneloc::ui
