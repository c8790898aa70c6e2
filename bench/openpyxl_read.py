#!/usr/bin/python3
# Reads every row of a workbook's active sheet with openpyxl's read-only
# mode, the way a Python user would, and nothing else.
import sys
import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = sum(1 for _ in wb.active.iter_rows(values_only=True))
print(n)
