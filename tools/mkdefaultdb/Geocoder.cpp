#include "Geocoder.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

// The library's built-in prefix tables. Their header is not installed,
// only the functions are exported; the layout is the one the library has
// used since its geocoder was written, and MobileEntries checks what it
// reads before trusting it.
namespace i18n::phonenumbers {
struct PrefixDescriptions {
  const std::int32_t* prefixes;
  const int prefixes_size;
  const char** descriptions;
  const std::int32_t* possible_lengths;
  const int possible_lengths_size;
};
const char** get_prefix_language_code_pairs();
int get_prefix_language_code_pairs_size();
const PrefixDescriptions* get_prefix_descriptions(int index);
}  // namespace i18n::phonenumbers

namespace mkdb {
namespace {

bool IsMobileDigits(std::string_view digits) {
  return digits.size() >= 2 && digits[0] == '1' && digits[1] >= '3' && digits[1] <= '9';
}

}  // namespace

namespace pn = i18n::phonenumbers;

struct Geocoder::Impl {
  pn::PhoneNumberOfflineGeocoder geocoder;
  const pn::PhoneNumberUtil* util = pn::PhoneNumberUtil::GetInstance();
  icu::Locale locale{"zh", "CN"};
  // What the geocoder falls back to when it has no area for a number.
  std::string countryOnly = "中国";

  pn::PhoneNumber Number(std::uint64_t national) const {
    pn::PhoneNumber n;
    n.set_country_code(86);
    n.set_national_number(national);
    return n;
  }

  std::string Area(const pn::PhoneNumber& n) const {
    std::string d = geocoder.GetDescriptionForValidNumber(n, locale);
    return d == countryOnly ? std::string() : d;
  }
};

Geocoder::Geocoder() : impl_(std::make_unique<Impl>()) {}
Geocoder::~Geocoder() = default;

std::string Geocoder::Describe(std::uint64_t nationalNumber) const {
  return impl_->Area(impl_->Number(nationalNumber));
}

std::string Geocoder::DescribeFixedLine(std::uint64_t nationalNumber) const {
  pn::PhoneNumber n = impl_->Number(nationalNumber);
  if (!impl_->util->IsValidNumber(n)) return {};
  auto type = impl_->util->GetNumberType(n);
  if (type != pn::PhoneNumberUtil::FIXED_LINE && type != pn::PhoneNumberUtil::FIXED_LINE_OR_MOBILE)
    return {};
  return impl_->Area(n);
}

std::vector<PrefixEntry> Geocoder::MobileEntries() const {
  const char** pairs = pn::get_prefix_language_code_pairs();
  const int count = pn::get_prefix_language_code_pairs_size();
  const pn::PrefixDescriptions* table = nullptr;
  for (int i = 0; i < count && table == nullptr; ++i)
    if (pairs[i] != nullptr && std::strcmp(pairs[i], "86_zh") == 0) table = pn::get_prefix_descriptions(i);
  if (table == nullptr) throw std::runtime_error("the geocoder has no Chinese table for +86");
  if (table->prefixes_size <= 0 || table->prefixes_size > 10'000'000 || table->possible_lengths_size <= 0 ||
      table->possible_lengths_size > 20)
    throw std::runtime_error("the geocoder's table for +86 does not have the expected layout");

  std::vector<PrefixEntry> entries;
  std::int32_t previous = 0;
  for (int i = 0; i < table->prefixes_size; ++i) {
    const std::int32_t prefix = table->prefixes[i];
    if (prefix <= previous || table->descriptions[i] == nullptr)
      throw std::runtime_error("the geocoder's table for +86 does not have the expected layout");
    previous = prefix;
    std::string digits = std::to_string(prefix);
    if (!digits.starts_with("86")) throw std::runtime_error("the geocoder's table for +86 holds " + digits);
    digits.erase(0, 2);
    if (IsMobileDigits(digits)) entries.push_back({std::move(digits), table->descriptions[i]});
  }
  return entries;
}

std::vector<PrefixEntry> Geocoder::ReadMobileEntries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  std::vector<PrefixEntry> entries;
  std::string line;
  std::size_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t bar = line.find('|');
    std::string digits = line.substr(0, bar);
    const bool digitsOnly = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (bar == std::string::npos || !digitsOnly || !digits.starts_with("86"))
      throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": expected 86PREFIX|place");
    digits.erase(0, 2);
    if (IsMobileDigits(digits)) entries.push_back({std::move(digits), line.substr(bar + 1)});
  }
  return entries;
}

}  // namespace mkdb
