#include "Geocoder.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

namespace mkdb {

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

}  // namespace mkdb
