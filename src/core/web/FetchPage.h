#pragma once
// The one road from the program to the web: a single GET whose failure is
// never an error for the caller, only an empty text.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace phoneloc {

struct FetchLimits {
  // An unanswering server may hold up the start of the program, so every
  // fetch is bounded: connecting, the whole transfer and the body's size.
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds totalTimeout{15000};
  std::size_t maxBodyBytes = std::size_t{1} << 20;
  long maxRedirects = 15;
  // When set, the fetch gives up (empty text) soon after it turns true, so a
  // program that ends need not wait for the time limits.
  const std::atomic<bool>* abort = nullptr;
};

inline constexpr char kFetchUserAgent[] = "Mozilla/5.0";

// GETs an http or https address and returns the body byte for byte, or the
// empty text on any failure: a bad address or scheme, no connection, a time
// limit, a final status outside 2xx, too many redirects, a body over the
// limit or cut short. convertFromUtf8 turns a UTF-8 body into GBK. Nothing
// is logged or shown; each call uses a fresh client without cookies.
std::string FetchPage(const std::string& address, bool convertFromUtf8 = false,
                      const FetchLimits& limits = {});

// How the web features read a page; tests put a fake in its place.
using PageFetcher = std::function<std::string(const std::string& address)>;

// FetchPage with the default limits and no conversion.
PageFetcher DefaultPageFetcher();

}  // namespace phoneloc
