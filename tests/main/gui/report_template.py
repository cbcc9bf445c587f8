"""Writes the template workbook of the report tests.

  report_template.py FILE   one sheet "ひな形": a bold title in A1, labels in
                            row 2, and a body block of two rows (4 and 5)
                            whose cells are filled and framed
"""
import sys

import openpyxl
from openpyxl.styles import Border, Font, PatternFill, Side


def template(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "ひな形"
    ws["A1"] = "オブジェクト一覧"
    ws["A1"].font = Font(bold=True, size=14)
    ws["A2"] = "種類"
    ws["C2"] = "所有者"
    thin = Side(style="thin")
    for row in (4, 5):
        for col in range(1, 6):
            c = ws.cell(row=row, column=col)
            c.fill = PatternFill("solid", fgColor="FFCCE5FF")
            c.border = Border(top=thin, bottom=thin, left=thin, right=thin)
    ws.column_dimensions["B"].width = 30
    wb.save(path)


if __name__ == "__main__":
    template(sys.argv[1])
