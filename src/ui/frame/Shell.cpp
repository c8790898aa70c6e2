#include "ui/frame/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace phoneloc::ui {
namespace {
AddressOpener& Opener() {
  static AddressOpener opener;
  return opener;
}
}  // namespace

bool OpenAddress(const QString& address) {
  if (address.trimmed().isEmpty()) return false;
  if (Opener()) return Opener()(address);
  return QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

bool OpenLocalPath(const QString& path) {
  // fromUserInput would read a name with "#" or "?" as parts of an address.
  return !path.isEmpty() && OpenAddress(QUrl::fromLocalFile(path).toString());
}

void SetAddressOpener(AddressOpener opener) { Opener() = std::move(opener); }

}  // namespace phoneloc::ui
