#include "ui/lists/InputFiles.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/Func.h"

namespace phoneloc::ui {

bool IsInputFileName(std::string_view path) {
  const std::string ext = phoneloc::NormalizeExt(phoneloc::ExtractExt(path));
  return ext == ".XLS" || ext == ".XLSX" || ext == ".TXT" || ext == ".CSV";
}

std::optional<QString> FirstInputFile(const QList<QUrl>& urls) {
  std::optional<QString> other;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) continue;
    if (IsInputFileName(ToCorePath(path))) return path;
    if (!other) other = path;
  }
  return other;
}

std::string ToCorePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromCorePath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace phoneloc::ui
