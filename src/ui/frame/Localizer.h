#pragma once
// The translation of the toolkit's own texts (dialog buttons, file dialog
// labels). Qt's own Chinese catalogue is loaded at start; the file
// DevLocal.ini in the application folder may override single texts:
//
//   [2052]
//   QPlatformTheme/OK=确定
//   QFileDialog/File &name:=文件名(&N)：
//
// one key per text, "context/source text", in the section of the locale.
#include <QHash>
#include <QObject>
#include <QString>
#include <QTranslator>
#include <filesystem>
#include <memory>

namespace phoneloc::ui {

inline constexpr char kDevLocalFile[] = "DevLocal.ini";
inline constexpr int kLocaleChinesePrc = 2052;

// Answers the texts of one section of DevLocal.ini.
class IniTranslator : public QTranslator {
  Q_OBJECT
 public:
  using QTranslator::QTranslator;
  void SetTexts(QHash<QString, QString> texts) { texts_ = std::move(texts); }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return texts_.isEmpty(); }
  static QString Key(const QString& context, const QString& sourceText);

 private:
  QHash<QString, QString> texts_;
};

class Localizer : public QObject {
  Q_OBJECT
 public:
  explicit Localizer(QObject* parent = nullptr);
  ~Localizer() override;

  // Reads the file; throws std::runtime_error when it cannot be read.
  void SetFileName(const std::filesystem::path& file);
  // Switches the file's texts on or off for the whole application.
  void SetActive(bool active);
  // Takes the section named after the locale number.
  void SetLocale(int locale);
  int TextCount() const { return static_cast<int>(texts_.size()); }

 private:
  void Reload();
  std::filesystem::path file_;
  int locale_ = kLocaleChinesePrc;
  bool active_ = false;
  QHash<QString, QString> texts_;
  std::unique_ptr<IniTranslator> translator_;
};

// Loads Qt's own Chinese catalogue (qtbase_zh_CN) for the application.
// True when it was found.
bool InstallQtTranslations();

}  // namespace phoneloc::ui
