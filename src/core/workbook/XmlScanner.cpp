#include "core/workbook/XmlScanner.h"

#include <array>
#include <cstdint>

#include "core/base/Codec.h"

namespace phoneloc {

namespace {

constexpr std::size_t kMaxPending = 16u << 20;
constexpr char kXmlNs[] = "http://www.w3.org/XML/1998/namespace";

const std::string& XmlNamespace() {
  static const std::string uri = kXmlNs;
  return uri;
}

// Equality of the short names of a tag, without a call to memcmp.
bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// What each byte may be, looked up once per byte of the hot loops.
enum : std::uint8_t {
  kNameStart = 1,   // ASCII letters and '_'
  kNameChar = 2,    // those, digits, '-' and '.'
  kPlainText = 4,   // text inside an element taken as it stands
  kPlainValue = 8,  // part of an attribute value taken as it stands (not a quote)
};
constexpr auto kClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool name = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
    std::uint8_t v = 0;
    if (letter) v |= kNameStart;
    if (name) v |= kNameChar;
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '>') v |= kPlainText;
    if (c == '\t' || c == '\n') v |= kPlainText;
    if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'') v |= kPlainValue;
    t[static_cast<std::size_t>(c)] = v;
  }
  return t;
}();
bool Is(unsigned char c, std::uint8_t what) { return (kClasses[c] & what) != 0; }
bool NameStart(unsigned char c) { return Is(c, kNameStart); }
bool NameChar(unsigned char c) { return Is(c, kNameChar); }
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Length of the valid UTF-8 sequence of an XML character at s[i], 0 when
// there is none (malformed, a surrogate, U+FFFE, U+FFFF), -1 when the
// sequence runs past the end.
int Utf8At(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  if (s.size() - i < static_cast<std::size_t>(n)) return -1;
  for (int k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

bool XmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The entity or character reference in ref (without & and ;), or false.
bool Reference(std::string_view ref, std::string& out) {
  if (ref == "amp") return out.push_back('&'), true;
  if (ref == "lt") return out.push_back('<'), true;
  if (ref == "gt") return out.push_back('>'), true;
  if (ref == "quot") return out.push_back('"'), true;
  if (ref == "apos") return out.push_back('\''), true;
  if (ref.size() < 2 || ref[0] != '#') return false;
  const bool hex = ref[1] == 'x';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return false;
  char32_t cp = 0;
  for (char d : digits) {
    int v;
    if (d >= '0' && d <= '9') v = d - '0';
    else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
    else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
    else return false;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
  }
  if (!XmlChar(cp)) return false;
  AppendUtf8(out, cp);
  return true;
}

// A qualified name at s[i]: prefix (may be empty) and local part. i moves
// past it. Returns 1 when done, 0 when not a name, -1 when s ends first.
int QName(std::string_view s, std::size_t& i, std::string_view& prefix, std::string_view& local) {
  const std::size_t start = i;
  std::size_t colon = std::string_view::npos;
  if (i >= s.size()) return -1;
  if (!NameStart(static_cast<unsigned char>(s[i]))) return 0;
  for (++i; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ':') {
      if (colon != std::string_view::npos || i + 1 >= s.size()) return i + 1 >= s.size() ? -1 : 0;
      if (!NameStart(static_cast<unsigned char>(s[i + 1]))) return 0;
      colon = i;
    } else if (!NameChar(c)) {
      break;
    }
  }
  if (i >= s.size()) return -1;
  const auto c = static_cast<unsigned char>(s[i]);
  if (c >= 0x80) return 0;  // a name with letters beyond ASCII
  if (colon == std::string_view::npos) {
    prefix = {};
    local = s.substr(start, i - start);
  } else {
    prefix = s.substr(start, colon - start);
    local = s.substr(colon + 1, i - colon - 1);
  }
  return 1;
}

}  // namespace

const std::string* XmlScanner::Resolve(std::string_view prefix) const {
  for (const Ns& n : ns_)
    if (Same(n.prefix, prefix)) return &n.uri;
  return nullptr;
}

bool XmlScanner::Feed(std::string_view data, bool last) {
  // What the last piece left unfinished is completed from the start of this
  // one, up to the next '<' or '>' at a time; the rest is scanned where it
  // lies, without a copy.
  while (!pending_.empty()) {
    const std::size_t cut = data.find_first_of("<>");
    const std::size_t take = cut == std::string_view::npos ? data.size() : cut + 1;
    pending_.append(data.substr(0, take));
    data.remove_prefix(take);
    const bool end = last && data.empty();
    s_ = pending_;
    std::size_t pos = 0;
    if (ScanFrom(pos, end) == Step::Unknown) return false;
    pending_.erase(0, pos);
    if (pending_.size() > kMaxPending) return false;
    if (data.empty()) return !end || (rootClosed_ && pending_.empty());
  }
  s_ = data;
  std::size_t pos = 0;
  if (ScanFrom(pos, last) == Step::Unknown) return false;
  if (data.size() - pos > kMaxPending) return false;
  pending_.assign(data.substr(pos));
  if (last) return rootClosed_ && pending_.empty();
  return true;
}

XmlScanner::Step XmlScanner::ScanFrom(std::size_t& pos, bool last) {
  const std::string_view s = s_;
  if (!started_) {
    if (s.size() < 6 && !last) return Step::More;
    if (s.substr(0, 2) == "<?") {
      const Step d = Declaration(pos);
      if (d != Step::Done) return d == Step::More && !last ? Step::More : Step::Unknown;
    }
    started_ = true;
  }
  while (pos < s.size()) {
    if (s[pos] == '<') {
      std::size_t p = pos;
      const Step t = Tag(p);
      if (t == Step::More) return last ? Step::Unknown : Step::More;
      if (t == Step::Unknown) return t;
      pos = p;
      continue;
    }
    std::size_t end = s.find('<', pos);
    if (end == std::string_view::npos) {
      if (!last) return Step::More;
      end = s.size();
    }
    if (!TextRun(s.substr(pos, end - pos))) return Step::Unknown;
    pos = end;
  }
  return Step::Done;
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the forms the
// spreadsheet programs write; any other declaration goes to expat.
XmlScanner::Step XmlScanner::Declaration(std::size_t& pos) {
  const std::string_view s = s_;
  const std::size_t end = s.find("?>");
  if (end == std::string_view::npos) return s.size() > 4096 ? Step::Unknown : Step::More;
  std::string_view d = s.substr(0, end);
  if (d.substr(0, 5) != "<?xml" || d.size() < 6 || !Space(d[5])) return Step::Unknown;
  d.remove_prefix(5);
  static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
  std::size_t next = 0;  // pseudo-attributes come in this order, version first
  for (;;) {
    std::size_t i = 0;
    while (i < d.size() && Space(d[i])) ++i;
    if (i == d.size()) break;
    if (i == 0) return Step::Unknown;
    const std::size_t eq = d.find('=', i);
    if (eq == std::string_view::npos || eq + 1 >= d.size()) return Step::Unknown;
    const std::string_view name = d.substr(i, eq - i);
    const char q = d[eq + 1];
    if (q != '"' && q != '\'') return Step::Unknown;
    const std::size_t close = d.find(q, eq + 2);
    if (close == std::string_view::npos) return Step::Unknown;
    const std::string_view value = d.substr(eq + 2, close - eq - 2);
    if (next == 0 && name != "version") return Step::Unknown;
    while (next < 3 && kNames[next] != name) ++next;
    if (next == 3) return Step::Unknown;
    if (name == "version" && value != "1.0") return Step::Unknown;
    if (name == "encoding" && value != "UTF-8" && value != "utf-8") return Step::Unknown;
    if (name == "standalone" && value != "yes" && value != "no") return Step::Unknown;
    ++next;
    d.remove_prefix(close + 1);
  }
  if (next == 0) return Step::Unknown;  // no version
  pos = end + 2;
  return Step::Done;
}

bool XmlScanner::TextRun(std::string_view t) {
  const bool inside = !open_.empty();
  const bool collect = inside && sink_.Collecting();
  bool plain = true;
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (inside && Is(c, kPlainText)) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const int n = Utf8At(t, i);
      if (n <= 0) return false;
      if (!inside) return false;
      i += static_cast<std::size_t>(n);
    } else if (c == '&') {
      if (!inside) return false;
      plain = false;
      ++i;
    } else if (c == '>') {
      if (!inside || (i >= 2 && t[i - 1] == ']' && t[i - 2] == ']')) return false;
      ++i;
    } else if (c < 0x20) {
      if (c != '\t' && c != '\n') return false;  // CR and controls: expat decides
      ++i;
    } else {
      if (!inside && c != ' ') return false;
      ++i;
    }
  }
  if (!collect || t.empty()) {
    if (plain) return true;
    // Still check the references, as a parser would.
    text_.clear();
    for (std::size_t i = 0; (i = t.find('&', i)) != std::string_view::npos;) {
      const std::size_t semi = t.find(';', i);
      if (semi == std::string_view::npos || !Reference(t.substr(i + 1, semi - i - 1), text_)) return false;
      i = semi + 1;
    }
    return true;
  }
  if (plain) {
    sink_.Text(t);
    return true;
  }
  text_.clear();
  std::size_t run = 0;
  for (std::size_t i = 0; (i = t.find('&', i)) != std::string_view::npos;) {
    text_.append(t.substr(run, i - run));
    const std::size_t semi = t.find(';', i);
    if (semi == std::string_view::npos || !Reference(t.substr(i + 1, semi - i - 1), text_)) return false;
    i = run = semi + 1;
  }
  text_.append(t.substr(run));
  sink_.Text(text_);
  return true;
}

XmlScanner::Step XmlScanner::Tag(std::size_t& pos) {
  const std::string_view s = s_;
  std::size_t i = pos + 1;
  if (i >= s.size()) return Step::More;
  std::string_view prefix, local;

  if (s[i] == '/') {
    // Nearly always the name of the innermost element and '>'.
    if (!open_.empty()) {
      const Open& top = open_.back();
      const std::size_t n = top.qname.size(), end = pos + 2 + n;
      if (end < s.size() && s[end] == '>' && Same(s.substr(pos + 2, n), top.qname)) {
        const std::string* uri = top.uri;
        const std::string_view name = s.substr(pos + 2 + top.localAt, n - top.localAt);
        open_.pop_back();
        pos = end + 1;
        sink_.End(*uri, name);
        if (open_.empty()) rootClosed_ = true;
        return Step::Done;
      }
    }
    ++i;
    const int q = QName(s, i, prefix, local);
    if (q <= 0) return q < 0 ? Step::More : Step::Unknown;
    const std::string_view qname = s.substr(pos + 2, i - pos - 2);
    while (i < s.size() && Space(s[i])) ++i;
    if (i >= s.size()) return Step::More;
    if (s[i] != '>' || open_.empty() || !Same(open_.back().qname, qname)) return Step::Unknown;
    const std::string* uri = prefix.empty() ? &defaultNs_ : Resolve(prefix);
    if (!uri) return Step::Unknown;
    open_.pop_back();
    sink_.End(*uri, local);
    if (open_.empty()) rootClosed_ = true;
    pos = i + 1;
    return Step::Done;
  }
  if (s[i] == '!' || s[i] == '?') return Step::Unknown;
  if (rootClosed_) return Step::Unknown;  // a second root element

  const int q = QName(s, i, prefix, local);
  if (q <= 0) return q < 0 ? Step::More : Step::Unknown;
  const std::size_t nameEnd = i;
  std::vector<Attr>& attrs = attrs_;
  attrs.clear();
  std::size_t count = 0;
  bool selfClosing = false;
  bool declares = false;  // a namespace declaration among the attributes
  for (;;) {
    const std::size_t before = i;
    while (i < s.size() && Space(s[i])) ++i;
    if (i >= s.size()) return Step::More;
    if (s[i] == '>') break;
    if (s[i] == '/') {
      if (i + 1 >= s.size()) return Step::More;
      if (s[i + 1] != '>') return Step::Unknown;
      selfClosing = true;
      ++i;
      break;
    }
    if (i == before) return Step::Unknown;  // attributes need a blank between them
    Attr& a = attrs.emplace_back();
    ++count;
    const int qa = QName(s, i, a.prefix, a.local);
    if (qa <= 0) return qa < 0 ? Step::More : Step::Unknown;
    a.declaration = a.prefix.empty() ? Same(a.local, "xmlns") : Same(a.prefix, "xmlns");
    declares |= a.declaration;
    while (i < s.size() && Space(s[i])) ++i;
    if (i >= s.size()) return Step::More;
    if (s[i] != '=') return Step::Unknown;
    ++i;
    while (i < s.size() && Space(s[i])) ++i;
    if (i >= s.size()) return Step::More;
    const char quote = s[i];
    if (quote != '"' && quote != '\'') return Step::Unknown;
    const std::size_t vstart = ++i;
    for (;;) {
      if (i >= s.size()) return Step::More;
      const auto c = static_cast<unsigned char>(s[i]);
      if (Is(c, kPlainValue)) {
        ++i;
        continue;
      }
      if (c == static_cast<unsigned char>(quote)) break;
      // References and white space other than blanks change a value in
      // ways expat knows best.
      if (c == '<' || c == '&' || c < 0x20) return Step::Unknown;
      if (c >= 0x80) {
        const int n = Utf8At(s, i);
        if (n < 0) return Step::More;
        if (n == 0) return Step::Unknown;
        i += static_cast<std::size_t>(n);
      } else {
        ++i;
      }
    }
    a.value = s.substr(vstart, i - vstart);
    ++i;
  }
  const std::size_t tagEnd = i + 1;

  // Namespace declarations: on the root only.
  const bool root = !rootSeen_;
  bool defaultDeclared = false;
  for (std::size_t k = 0; declares && k < count; ++k) {
    const Attr& a = attrs[k];
    if (!a.declaration) continue;
    const bool isDefault = a.prefix.empty();
    if (!root || a.value == kXmlNs || a.value == "http://www.w3.org/2000/xmlns/") return Step::Unknown;
    if (isDefault) {
      if (defaultDeclared) return Step::Unknown;
      defaultDeclared = true;
      defaultNs_ = a.value;
    } else {
      if (a.local == "xml" || a.local == "xmlns" || a.value.empty() || Resolve(a.local)) return Step::Unknown;
      ns_.push_back({std::string(a.local), std::string(a.value)});
    }
  }
  if (static_cast<int>(open_.size()) + 1 > maxDepth_) return Step::Unknown;
  if (prefix == "xml" || prefix == "xmlns") return Step::Unknown;
  const std::string* uri = prefix.empty() ? &defaultNs_ : Resolve(prefix);
  if (!uri) return Step::Unknown;

  // The attributes without the namespace declarations, each name once.
  atts_.clear();
  for (std::size_t k = 0; k < count; ++k) {
    Attr& a = attrs[k];
    a.uri = nullptr;
    if (a.declaration) continue;
    if (!a.prefix.empty()) {
      a.uri = a.prefix == "xml" ? &XmlNamespace() : Resolve(a.prefix);
      if (!a.uri) return Step::Unknown;
    }
    for (std::size_t j = 0; j < k; ++j) {
      const Attr& b = attrs[j];
      if (b.declaration) continue;
      if (Same(b.local, a.local) && (b.uri == a.uri || (b.uri && a.uri && *b.uri == *a.uri)))
        return Step::Unknown;  // the same attribute twice
    }
    atts_.push_back({a.local, a.value, a.uri ? std::string_view(*a.uri) : std::string_view()});
  }

  rootSeen_ = true;
  const std::string_view qname = s.substr(pos + 1, nameEnd - pos - 1);
  // The sink may throw; the state stays consistent for nothing more is read.
  if (!selfClosing) open_.push_back({std::string(qname), uri, static_cast<std::size_t>(local.data() - qname.data())});
  pos = tagEnd;
  sink_.Start(*uri, local, atts_);
  if (selfClosing) {
    sink_.End(*uri, local);
    if (open_.empty()) rootClosed_ = true;
  }
  return Step::Done;
}

}  // namespace phoneloc
