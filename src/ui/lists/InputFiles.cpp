#include "ui/lists/InputFiles.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/Func.h"

namespace phoneloc::ui {

bool IsInputFileName(std::string_view path) {
  const std::string ext = phoneloc::NormalizeExt(phoneloc::ExtractExt(path));
  return ext == ".XLS" || ext == ".XLSX" || ext == ".TXT";
}

std::optional<QString> FirstInputFile(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (!IsInputFileName(ToCorePath(path))) continue;
    if (QFileInfo(path).isDir()) continue;
    return path;
  }
  return std::nullopt;
}

std::string ToCorePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromCorePath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace phoneloc::ui
