#pragma once
// Opening an address in the user's default program. Tests replace the
// opener so that no browser starts.
#include <QString>
#include <functional>

namespace phoneloc::ui {

using AddressOpener = std::function<bool(const QString& address)>;

// Opens the address (a web address, or a local file) the desktop's way.
bool OpenAddress(const QString& address);
// Opens a local file or folder the same way, as a file: address.
bool OpenLocalPath(const QString& path);
// Replaces the opener; an empty function restores the desktop's.
void SetAddressOpener(AddressOpener opener);

}  // namespace phoneloc::ui
