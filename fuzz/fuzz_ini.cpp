// The settings files (config.ini, ad_info.ini) as any bytes: reading every
// way the program reads them, then one write that must keep the other lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/base/AtomicFile.h"
#include "core/base/IniFile.h"

using namespace phoneloc;

namespace {
std::filesystem::path Dir() {
  static const std::filesystem::path dir = [] {
    // A memory file system where there is one: every run writes the file.
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                            : std::filesystem::temp_directory_path();
    std::filesystem::path d = base / ("phoneloc_fuzz_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = Dir() / "config.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  IniFile ini(file);
  // Section and key names are taken from the input itself, so that the
  // fuzzer can reach sections that exist.
  std::string_view section = bytes.substr(0, std::min<std::size_t>(size, 8));
  std::string_view key = bytes.substr(std::min<std::size_t>(size, 8), 8);
  for (std::string_view s : {section, std::string_view("Config"), std::string_view("21")}) {
    ini.SectionExists(s);
    for (const std::string& k : ini.ReadSectionKeys(s)) {
      std::string v = ini.ReadString(s, k, "");
      if (v.size() > IniFile::kMaxValue * 4) std::abort();
      ini.ReadInteger(s, k, 7);
    }
    ini.ReadString(s, key, "d");
    ini.ReadInteger(s, key, -1);
  }
  ini.WriteString("Config", "Key", "值");
  IniFile again(file);
  if (again.ReadString("Config", "Key", "") != "值") std::abort();
  return 0;
}
