#include "core/base/IniFile.h"

#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/ErrorLog.h"
#include "core/base/InputFile.h"
#include "core/base/Text.h"

namespace phoneloc {
namespace {

bool IsSectionLine(std::string_view t, std::string_view* name) {
  t = TrimCtl(t);
  if (t.empty() || t.front() != '[') return false;
  std::size_t close = t.find(']');
  if (name) *name = TrimCtl(t.substr(1, close == std::string_view::npos ? t.npos : close - 1));
  return true;
}

bool SplitKeyLine(std::string_view t, std::string_view* key, std::string_view* value) {
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  *key = TrimCtl(t.substr(0, eq));
  *value = TrimCtl(t.substr(eq + 1));
  return true;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string Encode(const std::string& utf8, TextEncoding enc) {
  switch (enc) {
    case TextEncoding::Gbk:
      return Utf8ToGbk(utf8);
    case TextEncoding::Utf8Bom:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      return "\xEF\xBB\xBF" + utf8;
    case TextEncoding::Utf8:
      break;
  }
  return utf8;
}

// The settings are read several times at start and again later; a file
// that cannot be read is logged the first time only, in the log beside it.
void LogOnce(const std::filesystem::path& path, const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!logged.insert(path.string()).second) return;
  }
  LogAndContinue(path.parent_path(), message);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { Load(); }

void IniFile::Load() {
  lines_.clear();
  unreadable_ = false;
  std::string bytes;
  try {
    bytes = ReadInputFile(path_, kMaxFileBytes);
  } catch (const InputFileError& e) {
    // A missing file reads as empty; anything else that is there but cannot
    // be read (a FIFO, a device, a file far too large) is not waited on.
    if (e.Kind() != InputFailure::Missing) {
      unreadable_ = true;
      LogOnce(path_, std::string(e.what()) + "; its settings are ignored");
    }
    return;
  }
  encoding_ = DetectEncoding(bytes);
  std::string text = DecodeText(bytes);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t e = text.find_first_of("\r\n", start);
    if (e == std::string::npos) {
      lines_.push_back({text.substr(start), ""});
      break;
    }
    std::size_t next = e + 1;
    if (text[e] == '\r' && next < text.size() && text[next] == '\n') ++next;
    lines_.push_back({text.substr(start, e - start), text.substr(e, next - e)});
    start = next;
  }
}

int IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name;
    if (IsSectionLine(lines_[i].text, &name) && SameName(name, section)) return static_cast<int>(i);
  }
  return -1;
}

int IniFile::SectionEnd(int header) const {
  std::size_t i = static_cast<std::size_t>(header) + 1;
  while (i < lines_.size() && !IsSectionLine(lines_[i].text, nullptr)) ++i;
  return static_cast<int>(i);
}

int IniFile::FindKey(int header, std::string_view key) const {
  int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    std::string_view k, v;
    if (SplitKeyLine(lines_[static_cast<std::size_t>(i)].text, &k, &v) && SameName(k, key)) return i;
  }
  return -1;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  int h = FindSection(section);
  if (h < 0) return std::string(def);
  int k = FindKey(h, key);
  if (k < 0) return std::string(def);
  std::string_view name, value;
  SplitKeyLine(lines_[static_cast<std::size_t>(k)].text, &name, &value);
  return std::string(CutPositions(Unquote(value), kMaxValue));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  std::int32_t v;
  return ParseInt32(ReadString(section, key, ""), v) ? v : def;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

std::vector<std::string> IniFile::ReadSectionKeys(std::string_view section) const {
  std::vector<std::string> keys;
  int h = FindSection(section);
  if (h < 0) return keys;
  int end = SectionEnd(h);
  for (int i = h + 1; i < end; ++i) {
    std::string_view k, v;
    if (SplitKeyLine(lines_[static_cast<std::size_t>(i)].text, &k, &v) && !k.empty())
      keys.emplace_back(k);
  }
  return keys;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Start from what is on disk now, so writes of other programs survive.
  Load();
  // Writing over a file that could not be read would lose what it holds.
  if (unreadable_) throw std::runtime_error("Unable to write to " + path_.string());
  const std::string eol = "\r\n";
  int h = FindSection(section);
  if (h < 0) {
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
    lines_.push_back({"[" + std::string(section) + "]", eol});
    lines_.push_back({std::string(key) + "=" + std::string(value), eol});
  } else if (int k = FindKey(h, key); k >= 0) {
    std::string_view name, old;
    auto& line = lines_[static_cast<std::size_t>(k)];
    SplitKeyLine(line.text, &name, &old);
    line.text = std::string(name) + "=" + std::string(value);
  } else {
    // After the last non-blank line of the section.
    int at = SectionEnd(h);
    while (at - 1 > h && TrimCtl(lines_[static_cast<std::size_t>(at - 1)].text).empty()) --at;
    auto& prev = lines_[static_cast<std::size_t>(at - 1)];
    if (prev.eol.empty()) prev.eol = eol;
    lines_.insert(lines_.begin() + at, {std::string(key) + "=" + std::string(value), eol});
  }
  std::string text;
  for (const Line& l : lines_) {
    text += l.text;
    text += l.eol;
  }
  std::string bytes = Encode(text, encoding_);
  // The encoding is found again at every read. Some GBK text is also valid
  // UTF-8 with characters past U+07FF, and a file holding it would read as
  // UTF-8 from then on, every Chinese value garbled; such a file is written
  // as UTF-8 with a BOM instead, which reads back as written.
  if (DecodeText(bytes) != text) {
    encoding_ = TextEncoding::Utf8Bom;
    bytes = Encode(text, encoding_);
  }
  try {
    WriteFileAtomic(path_, bytes);
  } catch (const std::system_error&) {
    throw std::runtime_error("Unable to write to " + path_.string());
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace phoneloc
