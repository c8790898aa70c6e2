#pragma once
// Skin files: files of the application folder whose names contain
// ".skinres"; the skin's name is the file name without its last eight
// characters ("Office2013.skinres" holds the skin "Office2013").
#include <QColor>
#include <QIcon>
#include <QString>
#include <filesystem>
#include <vector>

class QWidget;

namespace phoneloc::ui {

inline constexpr char kSkinMarker[] = ".skinres";

struct SkinEntry {
  std::string fileName;  // as listed in the folder
  QString skinName;
};

// Every entry of the folder whose name contains ".skinres", in the order
// the file system lists them (hidden files and folders included).
std::vector<SkinEntry> ListSkinFiles(const std::filesystem::path& appDir);

QString SkinNameOf(const std::string& fileName);

// Loads the named skin into every skin controller of the window and turns
// its ribbon to the user skin. A missing skin file leaves the controller
// as it was.
void ApplySkin(QWidget* window, const std::filesystem::path& appDir, const QString& skinName);

// The colour a skin file names in its "swatch:" comment, for its button.
QColor SkinSwatch(const std::filesystem::path& file, const QString& skinName);
QIcon SwatchIcon(const QColor& color);

}  // namespace phoneloc::ui
