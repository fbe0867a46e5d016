#!/usr/bin/python3
"""Independent workbook reader and writers for the address book tests.

  workbook_tool.py dump FILE.xlsx            prints the first sheet as JSON rows (openpyxl)
  workbook_tool.py write FILE.xlsx JSON      writes the rows, a JSON list of lists (openpyxl)
  workbook_tool.py write-xls FILE.xls JSON   the same as an old binary workbook (xlwt)
"""
import json
import sys

import openpyxl


def dump(path):
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = [["" if v is None else str(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    fonts = sorted({c.font.name for row in sheet.iter_rows() for c in row if c.font and c.font.name})
    print(json.dumps({"title": sheet.title, "rows": rows, "fonts": fonts}, ensure_ascii=False))


def write(path, rows):
    book = openpyxl.Workbook()
    sheet = book.active
    for row in rows:
        sheet.append(row)
    book.save(path)


def write_xls(path, rows):
    import xlwt

    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            sheet.write(r, c, value)
    book.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "write-xls":
        write_xls(sys.argv[2], json.loads(sys.argv[3]))
    else:
        write(sys.argv[2], json.loads(sys.argv[3]))
