#include "core/web/FetchPage.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "core/base/Codec.h"

namespace phoneloc {
namespace {

struct Sink {
  std::string body;
  std::size_t limit = 0;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // A server that sends no length is caught here: returning short makes
  // libcurl abort the transfer with a write error.
  if (n > sink->limit - sink->body.size()) return 0;
  sink->body.append(data, n);
  return n;
}

// libcurl calls this at least about once a second, also while it waits.
int CheckAbort(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string FetchPage(const std::string& address, bool convertFromUtf8, const FetchLimits& limits) {
  try {
    InitCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return {};
    CURL* c = curl.get();
    Sink sink;
    sink.limit = limits.maxBodyBytes;
    bool ok = curl_easy_setopt(c, CURLOPT_URL, address.c_str()) == CURLE_OK &&
              // Redirects must not lead to file:, ftp: and the like.
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_USERAGENT, kFetchUserAgent) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(limits.connectTimeout.count())) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                               static_cast<long>(limits.totalTimeout.count())) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (ok && limits.abort) {
      if (limits.abort->load()) return {};
      ok = curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CheckAbort) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(limits.abort)) == CURLE_OK &&
           curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    }
    if (!ok || curl_easy_perform(c) != CURLE_OK) return {};
    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return {};
    // A redirect answer that names no target, or any other non-success,
    // is not the page asked for.
    if (status < 200 || status > 299) return {};
    if (convertFromUtf8) return Utf8ToGbk(sink.body);
    return std::move(sink.body);
  } catch (...) {
    // Out of memory and the like: a fetch never fails its caller.
    return {};
  }
}

PageFetcher DefaultPageFetcher() {
  return [](const std::string& address) { return FetchPage(address); };
}

}  // namespace phoneloc
