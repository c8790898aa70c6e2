"""Workbooks with numbers, dates and texts for TypedExportTest.cpp, and
their exports read back by readers independent of the writers.

Usage:
  typed_cells.py make FILE       writes the input workbook (.xlsx with
                                 openpyxl, .xls with xlwt)
  typed_cells.py read FILE       prints each row of the first sheet, cells
                                 as kind:value separated by TAB (s text,
                                 n number, d date or time, - empty), then
                                 "sum:" and the sum of the numbers of the
                                 column headed 金额
  typed_cells.py calc FILE PROFILE  adds =SUM() of the 金额 column under the
                                 rows, has LibreOffice (profile folder
                                 PROFILE) compute it and prints it with the
                                 first date as LibreOffice shows it
"""
import datetime
import os
import subprocess
import sys
import tempfile

ROWS = [
    ["序号", "手机", "金额", "日期", "备注"],
    [1, 13800138000, 1234.5, datetime.date(2024, 5, 1), "0713"],
    [2, "13912345678", 0.1, datetime.datetime(2024, 5, 1, 8, 30, 15), "12"],
    [3, 13000000000, -7.25, datetime.date(1900, 1, 15), "abc"],
]


def make(path):
    if path.endswith(".xls"):
        import xlwt
        book = xlwt.Workbook()
        sheet = book.add_sheet("Sheet1")
        date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
        stamp = xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm:ss")
        for r, row in enumerate(ROWS):
            for c, v in enumerate(row):
                if isinstance(v, datetime.datetime):
                    sheet.write(r, c, v, stamp)
                elif isinstance(v, datetime.date):
                    sheet.write(r, c, v, date)
                else:
                    sheet.write(r, c, v)
        book.save(path)
        return
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    for row in ROWS:
        sheet.append(row)
    sheet["C2"].number_format = "#,##0.00"
    book.save(path)


def show(v):
    if v is None or v == "":
        return "-"
    if isinstance(v, str):
        return "s:" + v
    if isinstance(v, datetime.datetime):
        return "d:" + (v.strftime("%Y-%m-%d") if v.time() == datetime.time() else v.strftime("%Y-%m-%d %H:%M:%S"))
    if isinstance(v, (datetime.date, datetime.time)):
        return "d:" + v.isoformat()
    return "n:%.15g" % v


def rows_of(path):
    if path.endswith(".xls"):
        import xlrd
        book = xlrd.open_workbook(path)
        sheet = book.sheet_by_index(0)
        for r in range(sheet.nrows):
            row = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_DATE:
                    row.append(xlrd.xldate.xldate_as_datetime(cell.value, book.datemode))
                elif cell.ctype == xlrd.XL_CELL_EMPTY:
                    row.append(None)
                else:
                    row.append(cell.value)
            yield row
        return
    import openpyxl
    book = openpyxl.load_workbook(path)
    for row in book.active.iter_rows(values_only=True):
        yield list(row)


def read(path):
    rows = list(rows_of(path))
    amount = rows[0].index("金额") if "金额" in rows[0] else None
    total = 0.0
    for row in rows:
        print("\t".join(show(v) for v in row))
    for row in rows[1:]:
        if amount is not None and isinstance(row[amount], (int, float)):
            total += row[amount]
    print("sum:%.15g" % total)


def convert(path, to, folder, profile):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", to,
                    "--outdir", folder, path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=180)


def calc(path, profile):
    import csv
    import openpyxl
    with tempfile.TemporaryDirectory() as folder:
        if path.endswith(".xls"):
            # openpyxl reads no .xls: LibreOffice makes an .xlsx of it first.
            convert(path, "xlsx", folder, profile)
            path = os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".xlsx")
        calc_xlsx(path, profile)


def calc_xlsx(path, profile):
    import csv
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.active
    amount = [c.value for c in sheet[1]].index("金额") + 1
    letter = openpyxl.utils.get_column_letter(amount)
    last = sheet.max_row
    sheet.cell(row=last + 1, column=amount, value="=SUM(%s2:%s%d)" % (letter, letter, last))
    with tempfile.TemporaryDirectory() as folder:
        book.save(os.path.join(folder, "sum.xlsx"))
        convert(os.path.join(folder, "sum.xlsx"), "csv:Text - txt - csv (StarCalc):44,34,76", folder, profile)
        with open(os.path.join(folder, "sum.csv"), encoding="utf-8") as f:
            rows = list(csv.reader(f))
    # The date as LibreOffice shows it through the export's format.
    print("date:" + rows[1][3])
    print("sum:" + rows[last][amount - 1])


if __name__ == "__main__":
    {"make": lambda: make(sys.argv[2]), "read": lambda: read(sys.argv[2]),
     "calc": lambda: calc(sys.argv[2], sys.argv[3])}[sys.argv[1]]()
