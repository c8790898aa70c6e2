#pragma once
// The application's look: a skin is a Qt style sheet kept in a file of the
// application folder named "<skin name>.skinres". Loading one fills the
// user skin; switched on, it is laid over the program's own base look for
// every window of the application.
#include <QObject>
#include <QString>

namespace phoneloc::ui {

inline constexpr char kUserSkin[] = "UserSkin";

class SkinController : public QObject {
  Q_OBJECT
 public:
  explicit SkinController(QObject* parent = nullptr);

  // Reads the style sheet of the skin file into the user skin. False when
  // the file cannot be read.
  bool LoadUserSkin(const QString& file);
  void SetSkinName(const QString& name);
  void SetUseSkins(bool on);

  QString SkinName() const { return skinName_; }
  bool UseSkins() const { return useSkins_; }
  QString UserSkinFile() const { return userSkinFile_; }

  // The program's own look, used with and without skins.
  static QString BaseStyleSheet();

 private:
  void Apply();
  QString skinName_;
  bool useSkins_ = false;
  QString userSkin_;
  QString userSkinFile_;
};

}  // namespace phoneloc::ui
