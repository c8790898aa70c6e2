"""Reads an exported file with a reader independent of the writers and
prints what it found, for ExportTest.cpp to compare.

Usage: read_export.py FORMAT FILE, FORMAT one of xls xlsx csv xml html.
Output (UTF-8): for each sheet a line "#sheet<TAB>name", then one line per
row, cells separated by TAB, with backslash, TAB, LF and CR in a cell written
as \\\\ \\t \\n \\r. Formats without sheets print one sheet with an empty
name. A file the reader rejects, or a cell that is not text, ends the
program with a message and status 1.
"""
import sys


def fail(msg):
    sys.stderr.write("read_export: " + msg + "\n")
    sys.exit(1)


def esc(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


def read_xls(path):
    import xlrd
    book = xlrd.open_workbook(path)
    sheets = []
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            row = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_EMPTY):
                    fail("cell %d,%d of %s is not text" % (r, c, sh.name))
                row.append(cell.value if cell.ctype == xlrd.XL_CELL_TEXT else "")
            rows.append(row)
        sheets.append((sh.name, rows))
    return sheets


def excel_unescape(text):
    """Excel reads "_xHHHH_" in a text as the character HHHH; openpyxl
    leaves it as it is."""
    import re
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for ws in book.worksheets:
        rows = []
        for values in ws.iter_rows(values_only=True):
            row = []
            for v in values:
                if v is not None and not isinstance(v, str):
                    fail("a cell of %s is not text: %r" % (ws.title, v))
                row.append(excel_unescape(v or ""))
            rows.append(row)
        width = max((len(r) for r in rows), default=0)
        sheets.append((ws.title, [r + [""] * (width - len(r)) for r in rows]))
    book.close()
    return sheets


def read_csv(path):
    import csv
    with open(path, "rb") as f:
        if f.read(3) != b"\xef\xbb\xbf":
            fail("no UTF-8 byte order mark")
    with open(path, newline="", encoding="utf-8-sig") as f:
        return [("", [row for row in csv.reader(f, strict=True)])]


def read_xml(path):
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    if root.tag != "phoneloc-export" or root.get("version") != "1":
        fail("unexpected root element")
    columns = root.find("columns").findall("column")
    if [c.get("index") for c in columns] != [str(i + 1) for i in range(len(columns))]:
        fail("column indexes out of order")
    rows = [[c.get("caption") for c in columns]]
    for row in root.find("rows").findall("row"):
        cells = row.findall("cell")
        if len(cells) != len(columns) or len(cells) != len(row):
            fail("a row without one cell per column")
        rows.append([c.text or "" for c in cells])
    return [("", rows)]


def read_html(path):
    from html.parser import HTMLParser

    class Reader(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.rows, self.kinds, self.cell = [], [], None
            self.doctype = self.charset = False
            self.section = None

        def handle_decl(self, decl):
            self.doctype = self.doctype or decl.lower() == "doctype html"

        def handle_starttag(self, tag, attrs):
            if tag == "meta" and ("charset", "utf-8") in attrs:
                self.charset = True
            elif tag in ("thead", "tbody"):
                self.section = tag
            elif tag == "tr":
                self.rows.append([])
                self.kinds.append(set())
            elif tag in ("th", "td"):
                self.cell = []
                self.kinds[-1].add((self.section, tag))

        def handle_endtag(self, tag):
            if tag in ("th", "td"):
                self.rows[-1].append("".join(self.cell))
                self.cell = None

        def handle_data(self, data):
            if self.cell is not None:
                self.cell.append(data)

    p = Reader()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    p.close()
    if not p.doctype or not p.charset:
        fail("no doctype or no utf-8 charset")
    if p.kinds and p.kinds[0] != {("thead", "th")}:
        fail("captions are not th cells in thead")
    if any(k - {("tbody", "td")} for k in p.kinds[1:]):
        fail("data rows are not td cells in tbody")
    return [("", p.rows)]


def main():
    fmt, path = sys.argv[1], sys.argv[2]
    readers = {"xls": read_xls, "xlsx": read_xlsx, "csv": read_csv, "xml": read_xml, "html": read_html}
    try:
        sheets = readers[fmt](path)
    except SystemExit:
        raise
    except Exception as e:  # a reader refusing the file is the finding
        fail("%s: %s" % (type(e).__name__, e))
    out = []
    for name, rows in sheets:
        out.append("#sheet\t" + esc(name))
        out.extend("\t".join(esc(c) for c in row) for row in rows)
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
