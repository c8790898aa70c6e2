#include "ui/frame/SkinController.h"

#include <QApplication>
#include <QFile>

namespace phoneloc::ui {

SkinController::SkinController(QObject* parent) : QObject(parent) {}

QString SkinController::BaseStyleSheet() {
  QFile f(QStringLiteral(":/phoneloc/base.qss"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool SkinController::LoadUserSkin(const QString& file) {
  QFile f(file);
  // A style sheet is small; anything large is not a skin of ours.
  if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024) return false;
  userSkin_ = QString::fromUtf8(f.readAll());
  userSkinFile_ = file;
  Apply();
  return true;
}

void SkinController::SetSkinName(const QString& name) {
  skinName_ = name;
  Apply();
}

void SkinController::SetUseSkins(bool on) {
  useSkins_ = on;
  Apply();
}

void SkinController::Apply() {
  if (!qApp) return;
  QString sheet = BaseStyleSheet();
  if (useSkins_ && skinName_ == QLatin1String(kUserSkin)) sheet += QLatin1Char('\n') + userSkin_;
  if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet);
}

}  // namespace phoneloc::ui
