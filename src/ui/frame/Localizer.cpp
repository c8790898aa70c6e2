#include "ui/frame/Localizer.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <stdexcept>
#include <system_error>

#include "core/base/IniFile.h"

namespace phoneloc::ui {

QString IniTranslator::Key(const QString& context, const QString& sourceText) {
  return (context + QLatin1Char('/') + sourceText).toUpper();
}

QString IniTranslator::translate(const char* context, const char* sourceText, const char*,
                                 int) const {
  if (texts_.isEmpty() || !context || !sourceText) return {};
  return texts_.value(Key(QString::fromUtf8(context), QString::fromUtf8(sourceText)));
}

Localizer::Localizer(QObject* parent) : QObject(parent) {}

Localizer::~Localizer() {
  if (translator_ && QCoreApplication::instance())
    QCoreApplication::removeTranslator(translator_.get());
}

void Localizer::SetFileName(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error("Cannot read " + file.string());
  file_ = file;
  Reload();
}

void Localizer::SetLocale(int locale) {
  locale_ = locale;
  Reload();
}

void Localizer::SetActive(bool active) {
  active_ = active;
  Reload();
}

void Localizer::Reload() {
  texts_.clear();
  if (!file_.empty()) {
    phoneloc::IniFile ini(file_);
    const std::string section = std::to_string(locale_);
    for (const std::string& key : ini.ReadSectionKeys(section)) {
      std::string value = ini.ReadString(section, key, "");
      if (value.empty()) continue;
      QString k = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
      qsizetype slash = k.indexOf(QLatin1Char('/'));
      if (slash <= 0) continue;
      texts_.insert(IniTranslator::Key(k.left(slash), k.mid(slash + 1)),
                    QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
  }
  if (!QCoreApplication::instance()) return;
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  if (!active_ || texts_.isEmpty()) return;
  if (!translator_) translator_ = std::make_unique<IniTranslator>();
  translator_->SetTexts(texts_);
  // Installed last, so asked first: the file overrides Qt's catalogue.
  QCoreApplication::installTranslator(translator_.get());
}

bool InstallQtTranslations() {
  static QPointer<QTranslator> qtbase;
  if (qtbase) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  QCoreApplication::installTranslator(t);
  qtbase = t;
  return true;
}

}  // namespace phoneloc::ui
