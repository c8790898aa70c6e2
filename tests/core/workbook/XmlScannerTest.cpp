// The scanner takes a part in pieces as they are inflated: wherever the
// pieces are cut, it must report the same events as for the whole part, or
// give up on it just the same.
#include "core/workbook/XmlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phoneloc {
namespace {

class Recorder : public XmlScanner::Sink {
 public:
  std::string events;
  void Start(std::string_view uri, std::string_view local, XmlAttrs atts) override {
    events.append("<").append(uri).append("|").append(local);
    for (const XmlAttr& a : atts) {
      events.append(" ");
      if (!a.ns.empty()) events.append("{").append(a.ns).append("}");
      events.append(a.name).append("=").append(a.value);
    }
    events.append(">");
    collecting_ = local == "t" || local == "v";
  }
  void End(std::string_view uri, std::string_view local) override {
    events.append("</").append(uri).append("|").append(local).append(">");
    collecting_ = false;
  }
  bool Collecting() const override { return collecting_; }
  void Text(std::string_view text) override { events.append("[").append(text).append("]"); }

 private:
  bool collecting_ = false;
};

// The events, or "unknown" where the scanner gives up.
std::string Scan(const std::vector<std::string_view>& pieces) {
  Recorder r;
  XmlScanner scanner(r, 64);
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!scanner.Feed(pieces[i], i + 1 == pieces.size())) return "unknown";
  return r.events;
}

TEST(XmlScanner, SameEventsWhereverThePiecesAreCut) {
  const std::string good =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<x:sst xmlns:x=\"urn:s\" xmlns=\"urn:d\" count=\"3\"><x:si><x:t xml:space=\"preserve\"> 中文 &amp;&#x4E2D;"
      "</x:t></x:si><si a='q\"' b=\"x>y\" x:c=\"1\"><t>长的文本，跨过几块</t><v/></si>\n\t<si><v>13800138000</v></si>"
      "</x:sst  >\n";
  const std::vector<std::string> cases = {
      good,
      "<a><b>text</b><!-- no --></a>",  // a comment: for expat
      "<a><b>t\r</b></a>",              // a carriage return
      "<a><b>x</c></a>",                // not well-formed
      "<a><b>x</b></a><a/>",            // two roots
      "<a><b>x</b>",                    // unfinished
  };
  for (const std::string& doc : cases) {
    const std::string whole = Scan({doc});
    if (&doc == &cases[0]) {
      ASSERT_NE(whole, "unknown");
      EXPECT_NE(whole.find("[ 中文 &中]"), std::string::npos) << whole;
      // Attributes with a prefix carry its namespace; those without have none,
      // whatever the default namespace is.
      EXPECT_NE(whole.find("<urn:d|si a=q\" b=x>y {urn:s}c=1>"), std::string::npos) << whole;
      EXPECT_NE(whole.find("<urn:s|t {http://www.w3.org/XML/1998/namespace}space=preserve>"), std::string::npos)
          << whole;
    } else {
      EXPECT_EQ(whole, "unknown") << doc;
    }
    // Two pieces cut at every place, and pieces of 1 to 7 bytes.
    for (std::size_t cut = 0; cut <= doc.size(); ++cut) {
      const std::string_view d = doc;
      EXPECT_EQ(Scan({d.substr(0, cut), d.substr(cut)}), whole) << doc << " cut at " << cut;
    }
    for (std::size_t size = 1; size <= 7; ++size) {
      std::vector<std::string_view> pieces;
      for (std::size_t at = 0; at < doc.size(); at += size) pieces.push_back(std::string_view(doc).substr(at, size));
      pieces.push_back({});
      EXPECT_EQ(Scan(pieces), whole) << doc << " in pieces of " << size;
    }
  }
}

}  // namespace
}  // namespace phoneloc
