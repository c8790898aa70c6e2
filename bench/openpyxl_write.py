#!/usr/bin/python3
# Writes a result table (a caption line, then one TAB-separated line per row,
# as phoneloc-cli batch prints it) to an .xlsx with openpyxl's write-only
# mode, every cell as text, the way a Python user would.
# Usage: openpyxl_write.py TABLE.tsv OUT.xlsx
import sys
import openpyxl

wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet()
with open(sys.argv[1], encoding="utf-8", newline="\n") as f:
    for line in f:
        ws.append([v if v else None for v in line.rstrip("\r\n").split("\t")])
wb.save(sys.argv[2])
