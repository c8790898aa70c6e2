#include "ui/web/WebEngineSetup.h"

#include <QCoreApplication>

#include "core/base/Os.h"

namespace phoneloc::ui {

void PrepareWebEngine() {
  if (phoneloc::os::IsAdministrator() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The engine shares its drawing context with the windows; without this it
  // complains when it starts after the application object.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace phoneloc::ui
