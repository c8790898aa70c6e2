#pragma once
// Addresses that come from the web or from settings reach a browser view or
// the desktop's "open" only through these checks: anything but an http or
// https address could start a program or read a local file.
#include <string>
#include <string_view>

namespace phoneloc {

// True for "http://host..." and "https://host..." (scheme in any case) with a
// non-empty host and no blank or control character anywhere.
bool IsWebAddress(std::string_view address);

// The host of a web address with its port, without user name and path;
// empty when it is not a web address.
std::string AddressHost(std::string_view address);

// What a link label opens when clicked: its address, or its caption when
// the address is blank; empty when that is not a web address.
std::string LinkOpenTarget(std::string_view caption, std::string_view address);

}  // namespace phoneloc
