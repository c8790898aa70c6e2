#pragma once
// A scanner for the plain XML that spreadsheet programs write in their big
// parts (the sheets and the shared strings): elements, attributes, text,
// the five entities and character references, namespace declarations on
// the root element. It reports the same events a namespace-aware expat
// parser would, several times faster.
//
// It knows only that much. Whatever else it meets (a comment, CDATA, a
// DOCTYPE, a carriage return, an entity in an attribute, a namespace
// declared below the root, anything not well-formed) makes Feed return
// false; the caller then reads the whole part again with expat, which
// decides what it is. Events reported before that must therefore be thrown
// away by the caller.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc {

// An attribute as the readers take it: its local name, its value, and its
// namespace, empty for an attribute written without a prefix. A reader
// takes its vocabulary's attributes only without one: another program's
// foo:t="n" on a cell is no cell type.
struct XmlAttr {
  std::string_view name, value;
  std::string_view ns;
};
using XmlAttrs = std::span<const XmlAttr>;

class XmlScanner {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // uri is the element's namespace (empty for none), local its name
    // without prefix. The views last until the call returns.
    virtual void Start(std::string_view uri, std::string_view local, XmlAttrs atts) = 0;
    virtual void End(std::string_view uri, std::string_view local) = 0;
    // Text is only decoded and passed on while this is true.
    virtual bool Collecting() const = 0;
    virtual void Text(std::string_view text) = 0;
  };

  XmlScanner(Sink& sink, int maxDepth) : sink_(sink), maxDepth_(maxDepth) {}

  // The next piece of the part; last with the final one (which may be
  // empty). False as soon as the part leaves what the scanner knows.
  bool Feed(std::string_view data, bool last);

 private:
  struct Ns {
    std::string prefix, uri;
  };
  struct Attr {
    std::string_view prefix, local, value;
    const std::string* uri;  // null for none
    bool declaration;        // xmlns or xmlns:prefix
  };
  enum class Step { Done, More, Unknown };
  Step ScanFrom(std::size_t& pos, bool last);
  Step Tag(std::size_t& pos);
  Step Declaration(std::size_t& pos);
  bool TextRun(std::string_view text);
  const std::string* Resolve(std::string_view prefix) const;

  Sink& sink_;
  int maxDepth_;
  std::string pending_;  // the unfinished end of the pieces so far
  std::string_view s_;   // what is being scanned: pending_ or a piece
  struct Open {
    std::string qname;
    const std::string* uri;
    std::size_t localAt;  // where the local name starts in qname
  };
  std::vector<Open> open_;  // the open elements, the innermost last
  std::vector<Ns> ns_;      // declared on the root element
  std::string defaultNs_;
  bool started_ = false;  // past the XML declaration's place
  bool rootSeen_ = false;
  bool rootClosed_ = false;
  std::string text_;
  std::vector<Attr> attrs_;
  std::vector<XmlAttr> atts_;
};

}  // namespace phoneloc
