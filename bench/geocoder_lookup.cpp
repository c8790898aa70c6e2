// The alternative compare.sh measures the lookup against: the same job done
// with Debian's libphonenumber offline geocoder, the way a C++ developer
// would write it without phoneloc. Reads one number per line from IN and
// writes "number TAB description" lines to OUT (an empty description when
// the line is not a number).
//
// Usage: geocoder_lookup IN OUT
#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: geocoder_lookup IN OUT\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "geocoder_lookup: cannot read " << argv[1] << '\n';
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  if (!out) {
    std::cerr << "geocoder_lookup: cannot write " << argv[2] << '\n';
    return 2;
  }

  using i18n::phonenumbers::PhoneNumber;
  using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
  using i18n::phonenumbers::PhoneNumberUtil;
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  const PhoneNumberOfflineGeocoder geocoder;
  const icu::Locale locale("zh", "CN");

  std::string line;
  PhoneNumber number;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << line << '\t';
    number.Clear();
    if (util.Parse(line, "CN", &number) == PhoneNumberUtil::NO_PARSING_ERROR)
      out << geocoder.GetDescriptionForNumber(number, locale);
    out << '\n';
  }
  out.flush();
  return out ? 0 : 2;
}
