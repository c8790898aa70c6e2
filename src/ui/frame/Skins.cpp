#include "ui/frame/Skins.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>
#include <system_error>

#include "ui/frame/Ribbon.h"
#include "ui/frame/SkinController.h"

namespace phoneloc::ui {

QString SkinNameOf(const std::string& fileName) {
  QString name = QString::fromLocal8Bit(fileName.data(), static_cast<qsizetype>(fileName.size()));
  return name.left(std::max<qsizetype>(0, name.size() - 8));
}

std::vector<SkinEntry> ListSkinFiles(const std::filesystem::path& appDir) {
  std::vector<SkinEntry> result;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(appDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.find(kSkinMarker) != std::string::npos) result.push_back({name, SkinNameOf(name)});
  }
  return result;
}

void ApplySkin(QWidget* window, const std::filesystem::path& appDir, const QString& skinName) {
  for (QObject* o : window->findChildren<QObject*>()) {
    if (o->metaObject() == &SkinController::staticMetaObject) {
      // A name is a file of the application folder, never a path elsewhere.
      if (skinName.isEmpty() || skinName.contains(QLatin1Char('/'))) continue;
      const std::filesystem::path file =
          appDir / (skinName.toLocal8Bit().toStdString() + kSkinMarker);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(file, ec)) continue;
      auto* skins = static_cast<SkinController*>(o);
      skins->LoadUserSkin(QString::fromLocal8Bit(file.c_str()));
      skins->SetSkinName(kUserSkin);
      skins->SetUseSkins(true);
    } else if (o->metaObject() == &RibbonBar::staticMetaObject) {
      static_cast<RibbonBar*>(o)->SetColorScheme(kUserSkin);
    }
  }
}

QColor SkinSwatch(const std::filesystem::path& file, const QString& skinName) {
  QFile f(QString::fromLocal8Bit(file.c_str()));
  if (f.open(QIODevice::ReadOnly)) {
    static const QRegularExpression re(QStringLiteral("swatch:\\s*(#[0-9A-Fa-f]{6})"));
    auto m = re.match(QString::fromUtf8(f.read(1024)));
    if (m.hasMatch()) return QColor(m.captured(1));
  }
  // Without a named colour each skin still gets a steady colour of its own.
  return QColor::fromHsv(static_cast<int>(qHash(skinName) % 360), 120, 200);
}

QIcon SwatchIcon(const QColor& color) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color.darker(160), 2));
  p.setBrush(color);
  p.drawRoundedRect(QRectF(3, 3, 26, 26), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 110));
  p.drawRoundedRect(QRectF(6, 6, 20, 9), 3, 3);
  return QIcon(pm);
}

}  // namespace phoneloc::ui
