#include "cli/Cli.h"

#include <cstring>
#include <exception>
#include <ostream>

#include "cli/BatchCommand.h"
#include "cli/CliCommon.h"
#include "cli/FdOutBuf.h"
#include "cli/DbCommand.h"
#include "cli/LookupCommand.h"

namespace phoneloc::cli {
namespace {

const char kHelp[] =
    "phoneloc-cli: home location of Chinese telephone numbers\n"
    "\n"
    "Usage:\n"
    "  phoneloc-cli lookup [--db PATH] [NUMBER...]\n"
    "      Looks up each NUMBER, or each line of standard input when no number\n"
    "      is given, answering each line as it arrives (UTF-8, GBK or UTF-16 with\n"
    "      a BOM). Prints one line per input: the input text, province, city,\n"
    "      area code, postal code and card type, separated by TABs. A number\n"
    "      that is not found has empty fields; a fixed-line number has the card\n"
    "      type \"固话号码\".\n"
    "\n"
    "  phoneloc-cli batch [options] FILE\n"
    "      Runs a batch over a text file (.txt or no extension, one number per\n"
    "      line; at most 1 GB, as standard input) or a workbook\n"
    "      (.xls, .xlsx: the active sheet; the column headed \"手机\" is looked up)\n"
    "      or a CSV table (.csv, read like a workbook: the first record is the\n"
    "      header; separated by commas, tabs or semicolons; UTF-8, GBK or UTF-16\n"
    "      with a BOM), or over standard input when FILE is \"-\". Prints the\n"
    "      result table: a header line of column captions, then one\n"
    "      TAB-separated line per row.\n"
    "      The summary goes to standard error, with progress when it is a terminal.\n"
    "      --column CAPTION  in a workbook or CSV table without a column headed\n"
    "               \"手机\", looks up the first column headed CAPTION (without\n"
    "               it, such a table's rows are written without locations, with a\n"
    "               warning)\n"
    "      --area-code, --post-code, --card-type, --all  add the optional columns\n"
    "      (without them the switches of config.ini apply)\n"
    "      --check  adds the column \"号码检查\": 手机, 固话, 服务号码, 位数不对,\n"
    "               号段不存在 or 无效 for each row's number (off unless given)\n"
    "      -o OUT   writes the result table to OUT instead, in the format its\n"
    "               extension names: .xls (Excel 97-2003), .xlsx, .txt (columns\n"
    "               aligned with blanks), .csv (UTF-8), .xml, .htm or .html; .htm is\n"
    "               written as .html and the extension in lower case. Another\n"
    "               extension is an error (exit code 1) and nothing is run.\n"
    "               In a .csv a field that starts like a formula (=, @, or + or -\n"
    "               before anything but a plain number) gets a leading '.\n"
    "      --split province|city|card-type  with -o, writes the rows in groups,\n"
    "               the largest first, rows without a value as \"未知\": a .xlsx or\n"
    "               .xls gets a sheet per group, the other formats a file per group\n"
    "               beside OUT (\"名单.csv\" gives \"名单-广东.csv\"). More than 1000\n"
    "               groups, or a name that cannot be written, is refused before\n"
    "               anything is written (exit code 2), and so is a group's file\n"
    "               that is the input file (exit code 1). The files take their\n"
    "               names together once all are written: a failure leaves every\n"
    "               file as it was, and a name that is a link keeps the link\n"
    "      --dedup  removes the rows whose number already occurred on an earlier\n"
    "               row (letter case ignored) before the table is written, and\n"
    "               tells the count on standard error: \"成功去重号码N条！\"\n"
    "      --dedup-number  the same, comparing the numbers as the lookup cleans\n"
    "               them (blanks, \"-\", \"+86\", \"0086\" and the like removed), so\n"
    "               that 138 0013 8000 and +8613800138000 are one number; the\n"
    "               first row of each number stays. After --dedup when both are\n"
    "               given\n"
    "      --encoding gbk|utf-8-bom  with -o of a .txt or .csv: the encoding\n"
    "               (without it a .txt is UTF-8 without a BOM, a .csv UTF-8 with\n"
    "               one); gbk writes what GBK lacks in GB18030\n"
    "      --mask   hides four digits of each number in the number column, as a\n"
    "               list passed on must: 138****8000 (a mobile number keeps its\n"
    "               first three and last four digits, any other the digits\n"
    "               around its middle four); the other columns stay\n"
    "      --stats  prints the counts on standard error as a table: rows found as\n"
    "               mobile or fixed-line numbers or not found, then the rows per\n"
    "               province, per card type and of the 20 largest cities, each with\n"
    "               its share of the found rows; with --check also the rows per\n"
    "               check value\n"
    "\n"
    "  phoneloc-cli db import SOURCE... [-o OUT] [--date TEXT]\n"
    "      Builds a location database OUT from CSV files (a header row naming\n"
    "      NUM, PROVINCE, CITY, AREACODE, POSTCODE, RUNCOMP; UTF-8 or GBK) and\n"
    "      phone.dat prefix files. A later SOURCE's row replaces an earlier one\n"
    "      with the same NUM. The date is --date, else the newest phone.dat\n"
    "      version (\"2210\" gives 2022-10), else the modification date of the\n"
    "      newest source. OUT is replaced only when the import succeeds; an\n"
    "      import into an OUT that another import is writing waits for it.\n"
    "      Without -o, OUT is the database the program reads: Data.mdb beside\n"
    "      the program, or, installed, in the user's data folder, where it\n"
    "      takes the place of the shipped one.\n"
    "\n"
    "  phoneloc-cli db info [--db PATH]\n"
    "      Prints the row count, the date, the rows per card type and how many of\n"
    "      the 10000 prefixes of each segment 130 to 199 the database has.\n"
    "\n"
    "  phoneloc-cli db export [--db PATH] -o FILE.csv\n"
    "      Writes the location table as CSV (UTF-8 with BOM), ordered by NUM, in\n"
    "      the form db import reads.\n"
    "\n"
    "Numbers may carry blanks, \"-\", \"+86\" or a leading \"86\"; mobile numbers are\n"
    "found by their first seven digits, fixed-line numbers by their area code.\n"
    "Standard input may be UTF-8, UTF-16 with a BOM, or GBK.\n"
    "\n"
    "Options:\n"
    "  --db PATH   the location database (default: Data.mdb beside the program;\n"
    "              installed, the one imported into ~/.local/share/phoneloc when\n"
    "              there is one, else the shipped one)\n"
    "  --help      this text\n"
    "\n"
    "Exit codes, the same for every command:\n"
    "  0  done\n"
    "  1  wrong usage: an unknown command or option, a missing or extra\n"
    "     argument, an unsupported file type or export type, -o (or a file of\n"
    "     --split) naming the input file, --dedup or --dedup-number without\n"
    "     a \"手机\" column; no output is written\n"
    "  2  input or output failure: the database, a file or standard output\n"
    "     cannot be read or written; a message on standard error says why\n"
    "Ended by SIGINT, SIGTERM or SIGHUP, a command removes its temporary\n"
    "files first; an existing output file is then left as it was.\n";

int RunCommand(const std::vector<std::string>& argsIn, Streams io, const std::filesystem::path& appDir) {
  std::vector<std::string> args = argsIn;
  try {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      (args.empty() ? io.err : io.out) << kHelp;
      return args.empty() ? 1 : 0;
    }
    const std::string cmd = args[0];
    args.erase(args.begin());
    if (TakeFlag(args, "help")) {
      io.out << kHelp;
      return 0;
    }
    if (cmd == "lookup") return LookupCommand(std::move(args), io, appDir);
    if (cmd == "batch") return BatchCommand(std::move(args), io, appDir);
    // BATCH_HOOK
    if (cmd == "db") return DbCommand(std::move(args), io, appDir);
    throw UsageError{"unknown command " + cmd};
  } catch (const UsageError& e) {
    io.err << "phoneloc-cli: " << e.message << " (see phoneloc-cli --help)\n";
    return 1;
  } catch (const std::exception& e) {
    io.err << "phoneloc-cli: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace

int Run(const std::vector<std::string>& args, Streams io, const std::filesystem::path& appDir) {
  const int code = RunCommand(args, io, appDir);
  // Whatever the command did, output that did not arrive is a failure.
  io.out.flush();
  if (io.out) return code;
  const auto* fd = dynamic_cast<const FdOutBuf*>(io.out.rdbuf());
  io.err << "phoneloc-cli: cannot write to standard output";
  if (fd && fd->Error()) io.err << ": " << std::strerror(fd->Error());
  io.err << '\n';
  return 2;
}

}  // namespace phoneloc::cli
