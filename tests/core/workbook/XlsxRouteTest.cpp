// Every way the .xlsx reader can take through a workbook (XlsxRoute.h),
// forced one at a time: each must read the workbook as expat alone does,
// cells or error, and the reader's own route must take the way the table
// says.
#include "core/workbook/XlsxRoute.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/export/ZipWriter.h"
#include "core/workbook/XlsxReader.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

using xlsx::Route;
using xlsx::Trail;

const std::string kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A workbook of one sheet and its shared strings, deflated or stored (as
// Python's zipfile stores them: our writer always deflates).
std::string Book(const std::string& sheet, const std::string& shared, bool stored = false) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  test::TempDir dir;
  {
    AtomicFile f(dir / "w.xlsx");
    exporting::ZipWriter zip(f, false);
    zip.Add("xl/workbook.xml", "<workbook " + kNs + " xmlns:r=\"" + rel +
                                   "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.Add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    zip.Add("xl/sharedStrings.xml", shared);
    zip.Add("xl/worksheets/sheet1.xml", sheet);
    zip.Finish();
    f.Commit();
  }
  if (!stored) return test::ReadFile(dir / "w.xlsx");
  const std::string repack =
      "/usr/bin/python3 -c 'import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1]) as i, zipfile.ZipFile(sys.argv[2], \"w\", zipfile.ZIP_STORED) as o:\n"
      "  for m in i.infolist(): o.writestr(m.filename, i.read(m.filename))' '" +
      (dir / "w.xlsx").string() + "' '" + (dir / "s.xlsx").string() + "'";
  EXPECT_EQ(std::system(repack.c_str()), 0) << repack;
  return test::ReadFile(dir / "s.xlsx");
}

// rows rows of a number, a shared string out of strings, an inline string;
// extra goes before the end of the sheet's data.
std::string Sheet(int rows, int strings, const std::string& extra = "") {
  std::string x = "<worksheet " + kNs + "><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    x += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(13000000000LL + r * 7919LL) +
         "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" + std::to_string(r * 31 % strings) + "</v></c><c r=\"C" + n +
         "\" t=\"inlineStr\"><is><t>客户&amp;" + n + "</t></is></c></row>";
  }
  return x + extra + "</sheetData></worksheet>";
}

std::string Strings(int n) {
  std::string x = "<sst " + kNs + ">";
  for (int i = 0; i < n; ++i) x += "<si><t>备注" + std::to_string(i) + "</t></si>";
  return x + "</sst>";
}

std::string Outcome(const SheetData& s) {
  std::string o = std::to_string(s.RowCount()) + "x" + std::to_string(s.ColumnCount()) + "\n";
  for (std::size_t r = 1; r <= s.RowCount(); ++r) {
    for (std::size_t c = 1; c <= s.ColumnCount(); ++c) o.append(s.Cell(r, c)).push_back('\x1f');
    o += '\n';
  }
  return o;
}

template <typename F>
std::string Outcome(F read) {
  try {
    return Outcome(read());
  } catch (const WorkbookError& e) {
    return std::string("error: ") + e.what() + " / " + e.Detail();
  }
}

struct Way {
  const char* name;
  Route route;
};

std::vector<Way> Ways() {
  Route expat, here, inTurn, plain;
  expat.scanner = false;
  here.ahead = false;
  inTurn.sharedAside = false;
  plain.ahead = plain.sharedAside = false;
  return {{"own", Route{}}, {"expat", expat}, {"inflate here", here}, {"strings first", inTurn}, {"one thread", plain}};
}

// A copy of bytes with the byte at the middle of the named member's data
// turned over: a deflated member that no longer inflates.
std::string Damaged(std::string bytes, const std::string& member) {
  const std::size_t at = bytes.find(member);
  EXPECT_NE(at, std::string::npos);
  const std::size_t central = bytes.find(member, at + 1);
  const std::size_t mid = at + member.size() + (central - at - member.size()) / 2;
  bytes[mid] = static_cast<char>(bytes[mid] ^ 0x55);
  return bytes;
}

TEST(XlsxRoute, EveryWayReadsAsExpatAndTheReaderTakesTheWayOfTheTable) {
  const std::string smallStrings = Strings(50), bigStrings = Strings(80000);
  ASSERT_LT(smallStrings.size(), xlsx::kSharedAsideFrom);
  ASSERT_GE(bigStrings.size(), xlsx::kSharedAsideFrom);
  const std::string smallSheet = Sheet(100, 50), bigSheet = Sheet(30000, 50);
  ASSERT_GT(bigSheet.size(), xlsx::kInflateAheadFrom);
  const std::string deflatedBig = Book(bigSheet, smallStrings);
  struct Case {
    const char* what;
    std::string bytes;
    struct {
      int expatAgain, ahead, aside;
    } taken;  // by the reader's own route
  };
  const std::vector<Case> cases = {
      {"small", Book(smallSheet, smallStrings), {0, 0, 0}},
      {"big sheet, deflated", deflatedBig, {0, 1, 0}},
      {"big sheet, stored", Book(bigSheet, smallStrings, true), {0, 0, 0}},
      {"big shared strings", Book(Sheet(3000, 80000), bigStrings), {0, 1, 1}},
      {"big shared strings, stored", Book(Sheet(3000, 80000), bigStrings, true), {0, 0, 1}},
      {"a comment in the sheet", Book(Sheet(100, 50, "<!-- c -->"), smallStrings), {1, 0, 0}},
      {"a comment in big shared strings", Book(Sheet(3000, 80000), bigStrings + "<!-- c -->"), {1, 1, 1}},
      {"damaged big sheet", Damaged(deflatedBig, "xl/worksheets/sheet1.xml"), {1, 1, 0}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string expected = Outcome([&] { return ReadXlsxBytesWithExpat(c.bytes); });
    const auto file = dir / "w.xlsx";
    test::WriteFile(file, c.bytes);
    for (Way w : Ways()) {
      Trail fromFile, fromBytes;
      w.route.trail = &fromFile;
      EXPECT_EQ(Outcome([&] { return ReadXlsxAlong(file, w.route); }), expected) << c.what << ", " << w.name;
      w.route.trail = &fromBytes;
      EXPECT_EQ(Outcome([&] { return ReadXlsxBytesAlong(c.bytes, w.route); }), expected) << c.what << ", " << w.name;
      // Bytes in memory take the same ways as a file.
      EXPECT_EQ(fromBytes.expatAgain, fromFile.expatAgain) << c.what << ", " << w.name;
      EXPECT_EQ(fromBytes.ahead, fromFile.ahead) << c.what << ", " << w.name;
      EXPECT_EQ(fromBytes.aside, fromFile.aside) << c.what << ", " << w.name;
      if (std::string(w.name) == "own") {
        EXPECT_EQ(fromFile.expatAgain, c.taken.expatAgain) << c.what;
        EXPECT_EQ(fromFile.ahead, c.taken.ahead) << c.what;
        EXPECT_EQ(fromFile.aside, c.taken.aside) << c.what;
      } else {
        // A narrower route never takes what it leaves out.
        EXPECT_TRUE(w.route.scanner || fromFile.expatAgain == 0) << c.what << ", " << w.name;
        EXPECT_TRUE((w.route.scanner && w.route.ahead) || fromFile.ahead == 0) << c.what << ", " << w.name;
        EXPECT_TRUE((w.route.scanner && w.route.sharedAside) || fromFile.aside == 0) << c.what << ", " << w.name;
      }
    }
  }
  // The cases show what they are about.
  EXPECT_EQ(Outcome([&] { return ReadXlsxBytes(cases[1].bytes); }).substr(0, 8), "30000x3\n");
  EXPECT_EQ(Outcome([&] { return ReadXlsxBytes(cases.back().bytes); }).substr(0, 7), "error: ");
}

}  // namespace
}  // namespace phoneloc
