#include "support/BadInputs.h"

#include <sys/stat.h>

#include "TestPaths.h"
#include "support/TempDir.h"

namespace phoneloc::test {

namespace fs = std::filesystem;

std::vector<BadInput> MakeBadInputs(const fs::path& folder) {
  const fs::path fixtures = fs::path(PHONELOC_FIXTURES_DIR) / "workbooks";
  auto copy = [&](const char* fixture, const char* name) {
    fs::copy_file(fixtures / fixture, folder / name, fs::copy_options::overwrite_existing);
    return folder / name;
  };
  auto write = [&](const char* name, std::string_view bytes) {
    WriteFile(folder / name, bytes);
    return folder / name;
  };
  // The start of an executable: NUL bytes among others.
  const std::string elf("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0" "13800138000\n", 36);
  fs::create_directory(folder / "a.txt");
  fs::path locked = write("locked.txt", "13800138000\n");
  ::chmod(locked.c_str(), 0);
  fs::path lockedBook = copy("values.xlsx", "locked.xlsx");
  ::chmod(lockedBook.c_str(), 0);
  // A file of holes costs no disk and no time to make.
  fs::path huge = write("huge.txt", "13800138000\n");
  fs::resize_file(huge, (1ull << 30) + 1);
  // Opening a FIFO for reading waits for a writer that never comes, and a
  // device never ends: neither may be read, whatever its name.
  for (const char* name : {"pipe.txt", "pipe.xlsx", "pipe.xls", "pipe"}) ::mkfifo((folder / name).c_str(), 0666);
  fs::create_symlink("/dev/zero", folder / "zero.txt");

  return {
      {"empty text file", write("empty.txt", ""), "文件是空的"},
      {"empty .xlsx", write("empty.xlsx", ""), "文件已损坏或不是有效的Excel 2007工作簿"},
      {"empty .xls", write("empty.xls", ""), "文件已损坏或不是有效的Excel 97-2003工作簿"},
      {"binary file named .txt", write("program.txt", elf), "这不是文本文件"},
      {"binary file without extension", write("program", elf), "这不是文本文件"},
      {"UTF-16 text with a NUL character", write("nul16.txt", std::string("\xFF\xFE" "1\0" "3\0\0\0" "8\0", 10)),
       "这不是文本文件"},
      {"truncated .xlsx", copy("truncated.xlsx", "truncated.xlsx"), "文件已损坏或不是有效的Excel 2007工作簿"},
      {"truncated .xls", copy("truncated.xls", "truncated.xls"), "文件已损坏或不是有效的Excel 97-2003工作簿"},
      {".xls named .xlsx", copy("values.xls", "renamed.xlsx"), "文件实际是Excel 97-2003工作簿(.xls)格式"},
      {".xlsx named .xls", copy("values.xlsx", "renamed.xls"), "文件实际是Excel 2007工作簿(.xlsx)格式"},
      {"folder named a.txt", folder / "a.txt", "这是一个文件夹，不是文件"},
      {"text file over 1 GB", huge, "文件太大（超过1 GB）"},
      {"text file without read permission", locked, "没有读取该文件的权限。", true},
      {"workbook without read permission", lockedBook, "没有读取该文件的权限。", true},
      {"missing text file", folder / "missing.txt", "文件不存在。"},
      {"missing workbook", folder / "missing.xls", "文件不存在。"},
      {"missing file without extension", folder / "missing", "文件不存在。"},
      {"FIFO named .txt", folder / "pipe.txt", "这不是普通文件"},
      {"FIFO named .xlsx", folder / "pipe.xlsx", "这不是普通文件"},
      {"FIFO named .xls", folder / "pipe.xls", "这不是普通文件"},
      {"FIFO without extension", folder / "pipe", "这不是普通文件"},
      {"device behind a .txt name", folder / "zero.txt", "这不是普通文件"},
  };
}

std::size_t LogEntries(const fs::path& errorLog) {
  if (!fs::exists(errorLog)) return 0;
  const std::string text = ReadFile(errorLog);
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace phoneloc::test
