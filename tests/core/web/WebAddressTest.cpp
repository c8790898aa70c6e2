#include "core/web/WebAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phoneloc {
namespace {

struct AddressCase {
  std::string address;
  bool web;
};

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesPass) {
  const std::vector<AddressCase> cases = {
      {"http://a", true},
      {"https://example.com/page.html?x=1#top", true},
      {"HTTP://EXAMPLE.COM", true},
      {"hTtPs://example.com", true},
      {"http://127.0.0.1:8080/update.htm", true},
      {"http://user@example.com/", true},
      {"http://\xE4\xB8\xAD\xE6\x96\x87.cn/", true},
      {"http://", false},
      {"https://", false},
      {"http:///etc/passwd", false},
      {"http://:80/", false},
      {"http://user@/", false},
      {"http:/example.com", false},
      {"http:example.com", false},
      {"httpx://example.com", false},
      {"file:///etc/passwd", false},
      {"FILE:///C:/Windows/System32/calc.exe", false},
      {"ftp://example.com/", false},
      {"javascript:alert(1)", false},
      {"mailto:a@example.com", false},
      {"C:\\Windows\\System32\\calc.exe", false},
      {"/usr/bin/xterm", false},
      {"calc.exe", false},
      {"rm -rf ~", false},
      {"", false},
      {" http://example.com", false},
      {"http://example.com ", false},
      {"http://exa mple.com", false},
      {"http://example.com/\r\nevil", false},
      {"http://example.com/\x7F", false},
      {std::string("http://example.com/\0x", 21), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("address \"" + c.address + "\"");
    EXPECT_EQ(IsWebAddress(c.address), c.web);
  }
}

TEST(WebAddressTest, HostOfAnAddress) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://www.example.com", "www.example.com"},
      {"http://www.example.com/", "www.example.com"},
      {"https://Example.com:8443/a/b?c#d", "Example.com:8443"},
      {"http://user:secret@example.com/x", "example.com"},
      {"http://example.com?q", "example.com"},
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  for (const auto& [address, host] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(AddressHost(address), host);
  }
}

struct LinkCase {
  std::string caption;
  std::string address;
  std::string target;
};

TEST(WebAddressTest, WhatALinkLabelOpens) {
  const std::vector<LinkCase> cases = {
      {"Our site", "http://example.com/", "http://example.com/"},
      {"http://caption.example/", "", "http://caption.example/"},
      {"http://caption.example/", "  ", "http://caption.example/"},
      {"http://caption.example/", "file:///etc/passwd", ""},
      {"Run me", "calc.exe", ""},
      {"/usr/bin/xterm", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption + " | " + c.address);
    EXPECT_EQ(LinkOpenTarget(c.caption, c.address), c.target);
  }
}

}  // namespace
}  // namespace phoneloc
