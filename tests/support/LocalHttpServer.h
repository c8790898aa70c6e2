#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the web
// tests: fixed answers per path, one thread per connection, every request
// recorded. It stops and joins all its threads when destroyed.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace phoneloc::test {

struct Reply {
  Reply(int status = 200, std::string body = {},
        std::vector<std::pair<std::string, std::string>> headers = {})
      : status(status), body(std::move(body)), headers(std::move(headers)) {}

  int status;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // Without it the body ends when the connection closes.
  bool sendContentLength = true;
  // Send only this many bytes of the whole response (head included)...
  std::size_t sendOnly = std::string::npos;
  // ...and then keep the connection open, silent, until the server stops
  // (otherwise it is closed at once).
  bool holdOpen = false;

  static Reply Ok(std::string body) { return Reply(200, std::move(body)); }
  static Reply Redirect(std::string location, int status = 302) {
    return Reply(status, "", {{"Location", std::move(location)}});
  }
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Unknown paths answer 404.
  void Route(const std::string& path, Reply reply);
  std::uint16_t Port() const { return port_; }
  std::string Url(std::string_view path) const;
  std::vector<RecordedRequest> Requests() const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::map<std::string, Reply> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A socket that listens on 127.0.0.1 but never accepts: the system completes
// the connection, and no answer ever comes.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string Url(std::string_view path) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 that is bound but not listening, so connections to it
// are refused, and no other program can take it while the object lives.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;
  std::string Url(std::string_view path) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace phoneloc::test
