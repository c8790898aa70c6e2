// Export in groups: a sheet or a file per group.

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/FileSet.h"
#include "core/base/Os.h"
#include "core/base/Text.h"
#include "core/export/Export.h"
#include "core/export/ExportCommon.h"
#include "core/export/XlsWriter.h"
#include "core/export/XlsxWriter.h"

namespace phoneloc {
namespace {

constexpr std::size_t kSheetNameUnits = 31;
// The longest file name most file systems take, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;

// Rows first to last of a group, counting each row read for the progress.
class GroupSource : public ExportSource {
 public:
  struct Counter {
    const ExportProgress* progress = nullptr;
    std::uint64_t done = 0, total = 0;
  };
  GroupSource(const ExportSource& inner, const std::uint32_t* rows, std::size_t count, Counter& counter)
      : inner_(inner), rows_(rows), count_(count), counter_(counter) {}
  std::size_t ColumnCount() const override { return inner_.ColumnCount(); }
  std::string_view Caption(std::size_t col) const override { return inner_.Caption(col); }
  std::size_t RowCount() const override { return count_; }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    if (row != last_ && counter_.progress) {
      last_ = row;
      const std::uint64_t done = std::min(counter_.done++, counter_.total ? counter_.total - 1 : 0);
      if (!(*counter_.progress)(done, counter_.total)) throw ExportCancelled();
    }
    return inner_.Cell(rows_[row], col);
  }
  bool HasTypedCells() const override { return inner_.HasTypedCells(); }
  CellKind Kind(std::size_t row, std::size_t col) const override { return inner_.Kind(rows_[row], col); }

 private:
  const ExportSource& inner_;
  const std::uint32_t* rows_;
  std::size_t count_;
  Counter& counter_;
  mutable std::size_t last_ = static_cast<std::size_t>(-1);
};

// base, or base followed by " (2)", " (3)" and so on, the base cut so that
// the whole stays within maxUnits; the first that taken does not hold.
std::string Unique(std::string_view base, std::vector<std::string>& taken, std::size_t maxUnits) {
  for (std::size_t k = 1;; ++k) {
    const std::string suffix = k == 1 ? std::string() : " (" + std::to_string(k) + ")";
    std::string name(exporting::CutUtf16Units(base, maxUnits - suffix.size()));
    name += suffix;
    std::string folded = exporting::CaselessKey(name);
    if (std::find(taken.begin(), taken.end(), folded) == taken.end()) {
      taken.push_back(std::move(folded));
      return name;
    }
  }
}

std::string SheetBase(std::string_view group) {
  std::string name;
  for (std::size_t i = 0; i < group.size();) {
    const std::size_t start = i;
    const char32_t cp = exporting::NextCodePoint(group, i);
    if (cp < 0x20 || cp == '[' || cp == ']' || cp == ':' || cp == '*' || cp == '?' || cp == '/' || cp == '\\')
      name += '_';
    else if (cp == 0xFFFD || cp == 0xFFFE || cp == 0xFFFF) name += '_';
    else name.append(group.substr(start, i - start));
  }
  while (!name.empty() && name.front() == '\'') name.erase(0, 1);
  while (!name.empty() && name.back() == '\'') name.pop_back();
  if (name.empty()) name = kUnknownGroupName;
  if (exporting::CaselessKey(name) == "history") name += '_';
  return name;
}

std::string FileBase(std::string_view group) {
  std::string name;
  for (std::size_t i = 0; i < group.size();) {
    const std::size_t start = i;
    const char32_t cp = exporting::NextCodePoint(group, i);
    switch (cp) {
      case '/':
      case '\\':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|': name += '_'; break;
      default:
        if (cp < 0x20 || cp == 0xFFFD) name += '_';
        else name.append(group.substr(start, i - start));
    }
  }
  if (name.empty()) name = kUnknownGroupName;
  return name;
}

[[noreturn]] void RefuseName(const std::filesystem::path& file, const std::string& why) {
  throw ExportRefused("无法写入文件：" + file.string() + "\r\n" + why);
}

// Everything that can be known about writing file before writing it.
void CheckWritable(const std::filesystem::path& file) {
  if (file.filename().native().size() > kMaxFileNameBytes) RefuseName(file, "文件名太长。");
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) RefuseName(file, "保存的文件夹不存在。");
  if (!os::MayWriteInto(folder)) RefuseName(file, "没有写入该文件夹的权限。");
  const auto status = std::filesystem::symlink_status(file, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_symlink(status))
    RefuseName(file, "已有同名的文件夹或设备。");
}

// Following the names' links; a link that leads to a folder or a device, or
// that cannot be followed, is refused like such a file itself, and so are
// two groups whose links lead to one file (the second would silently take
// the first one's place).
FileSetWriter OpenSet(const std::vector<std::filesystem::path>& files) {
  std::map<std::string, std::size_t> byName;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> byFile;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::filesystem::path target;
    try {
      target = ResolveWriteTarget(files[i]);
    } catch (const NotRegularFileError&) {
      RefuseName(files[i], "已有同名的文件夹或设备。");
    } catch (const std::system_error&) {
      RefuseName(files[i], "文件名指向的位置无法写入。");
    }
    std::size_t first = byName.emplace(target.lexically_normal().string(), i).first->second;
    if (os::FileInfo info; first == i && os::Stat(target, info))
      first = byFile.emplace(std::pair{info.device, info.inode}, i).first->second;
    if (first != i)
      RefuseName(files[i], "它和" + files[first].filename().string() + "是同一个文件，两组不能写入同一个文件。");
  }
  return FileSetWriter(files);
}

std::string ReplaceFailureReason(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return "没有替换该文件的权限。";
    case EISDIR:
    case EEXIST: return "已有同名的文件夹或设备。";
    case EROFS: return "磁盘是只读的。";
    case ENOSPC: return "磁盘空间不足。";
    default: return "该文件无法替换。";
  }
}

void WriteWorkbook(const ExportSource& source, std::span<const ExportGroup> groups, const std::filesystem::path& file,
                   ExportFormat format, GroupSource::Counter& counter) {
  const std::size_t perSheet = format == ExportFormat::Xls ? kXlsDataRowsPerSheet : kXlsxDataRowsPerSheet;
  const std::vector<std::string> sheetNames = GroupSheetNames(groups, format);
  std::vector<GroupSource> sources;
  sources.reserve(sheetNames.size());
  for (const ExportGroup& g : groups) {
    const std::vector<std::uint32_t>& rows = g.rows;
    std::size_t first = 0;
    do {
      const std::size_t count = std::min(perSheet, rows.size() - first);
      sources.emplace_back(source, rows.data() + first, count, counter);
      first += count;
    } while (first < rows.size());
  }
  std::vector<ExportSheet> sheets;
  for (std::size_t i = 0; i < sources.size(); ++i) sheets.push_back({sheetNames[i], &sources[i]});
  if (format == ExportFormat::Xls) WriteXlsSheets(sheets, file);
  else WriteXlsxSheets(sheets, file);
}

}  // namespace

// Writing a group over the list the rows came from would lose the list;
// the same file may hide behind another name, a link or a hard link.
void RefuseExportOverInput(std::span<const std::filesystem::path> files, const std::filesystem::path& input) {
  os::FileInfo in;
  if (input.empty() || !os::Stat(input, in)) return;
  for (const std::filesystem::path& f : files) {
    os::FileInfo out;
    if (os::Stat(f, out) && out.SameFile(in))
      throw ExportWouldReplaceInput(
          "无法写入文件：" + f.string() + "\r\n它就是读入的文件，分组导出会覆盖原来的名单。请换一个文件名。", f);
  }
}

std::vector<std::string> GroupSheetNames(std::span<const ExportGroup> groups, ExportFormat format) {
  if (format != ExportFormat::Xls && format != ExportFormat::Xlsx) return {};
  const std::size_t perSheet = format == ExportFormat::Xls ? kXlsDataRowsPerSheet : kXlsxDataRowsPerSheet;
  // A group longer than a sheet goes on in sheets of its own; the names of
  // those come after the groups' names, so no group loses its own.
  std::vector<std::string> groupNames;
  for (const ExportGroup& g : groups) groupNames.push_back(g.name);
  const std::vector<std::string> names = WorkbookSheetNames(groupNames);
  std::vector<std::string> taken;
  for (const std::string& n : names) taken.push_back(exporting::CaselessKey(n));
  std::vector<std::string> sheetNames;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::size_t rows = groups[g].rows.size();
    std::size_t first = 0, part = 0;
    do {
      sheetNames.push_back(part == 0 ? names[g] : Unique(names[g], taken, kSheetNameUnits));
      first += std::min(perSheet, rows - first);
      ++part;
    } while (first < rows);
  }
  return sheetNames;
}

std::vector<std::string> WorkbookSheetNames(std::span<const std::string> groupNames) {
  std::vector<std::string> taken, out;
  for (const std::string& g : groupNames) out.push_back(Unique(SheetBase(g), taken, kSheetNameUnits));
  return out;
}

std::vector<std::filesystem::path> GroupFileNames(const std::filesystem::path& file,
                                                  std::span<const std::string> groupNames) {
  const std::string stem = file.stem().string(), ext = file.extension().string();
  std::vector<std::string> taken;
  std::vector<std::filesystem::path> out;
  for (const std::string& g : groupNames) {
    // The suffix " (2)" goes before the extension: uniqueness is of the name.
    const std::string name = Unique(stem + "-" + FileBase(g), taken, SIZE_MAX / 2);
    out.push_back(file.parent_path() / (name + ext));
  }
  return out;
}

std::vector<std::filesystem::path> ExportGroupsTo(const ExportSource& source, std::span<const ExportGroup> groups,
                                                  const std::filesystem::path& file, ExportFormat format,
                                                  const ExportProgress& progress, const std::filesystem::path& input,
                                                  const ExportOptions& options) {
  if (groups.size() > kMaxExportGroups)
    throw ExportRefused("分组太多：共有" + std::to_string(groups.size()) + "组，分组导出最多" +
                        std::to_string(kMaxExportGroups) + "组。请换一种分组方式，或先筛选再导出。");
  std::uint64_t rows = 0;
  for (const ExportGroup& g : groups) {
    rows += g.rows.size();
    for (std::uint32_t r : g.rows)
      if (r >= source.RowCount()) throw std::invalid_argument("a group names a row the source does not have");
  }
  // The writers of workbooks and of text read the rows twice.
  const std::uint64_t passes =
      format == ExportFormat::Xls || format == ExportFormat::Xlsx || format == ExportFormat::Txt ? 2 : 1;
  GroupSource::Counter counter{progress ? &progress : nullptr, 0, rows * passes};
  if (groups.empty()) {
    // No rows, no groups: the captions alone, under the chosen name.
    CheckWritable(file);
    RefuseExportOverInput({&file, 1}, input);
    ExportTo(source, file, format, progress, options);
    return {file};
  }
  auto finish = [&] {
    if (progress) progress(counter.total, counter.total);
  };

  if (format == ExportFormat::Xls || format == ExportFormat::Xlsx) {
    CheckWritable(file);
    RefuseExportOverInput({&file, 1}, input);
    if (progress && !progress(0, counter.total)) throw ExportCancelled();
    WriteWorkbook(source, groups, file, format, counter);
    finish();
    return {file};
  }

  std::vector<std::string> names;
  for (const ExportGroup& g : groups) names.push_back(g.name);
  const std::vector<std::filesystem::path> files = GroupFileNames(file, names);
  for (const std::filesystem::path& f : files) CheckWritable(f);
  RefuseExportOverInput(files, input);
  FileSetWriter set = OpenSet(files);
  if (progress && !progress(0, counter.total)) throw ExportCancelled();

  // Each file under a temporary name beside the one it replaces; they take
  // their names together once all are written, so a failure or a cancel
  // leaves every file as it was.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const GroupSource part(source, groups[g].rows.data(), groups[g].rows.size(), counter);
    ExportTo(part, set.MakeTemporary(g), format, options);
  }
  try {
    set.Commit();
  } catch (const FileSetError& e) {
    throw ExportFailed("无法写入文件：" + files[e.Index()].string() + "\r\n" + ReplaceFailureReason(e.code().value()) +
                           "分组导出的文件都保持原样。",
                       e.what());
  }
  finish();
  return files;
}

}  // namespace phoneloc
