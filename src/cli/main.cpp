#include <unistd.h>

#include <clocale>
#include <iostream>

#include "Cli.h"
#include "frame/AppPaths.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  phoneloc::cli::Streams io{std::cin, std::cout, std::cerr, ::isatty(2) != 0};
  return phoneloc::cli::Run(args, io, phoneloc::ExecutableDir());
}
