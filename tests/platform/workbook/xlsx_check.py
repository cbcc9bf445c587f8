"""Independent reader for the workbook tests.

  xlsx_check.py dump FILE      prints the workbook as JSON: sheet names and
                               states, the active sheet, every cell's value
                               and format, merged areas and column widths
  xlsx_check.py template FILE  writes a formatted template with three sheets
"""
import datetime
import json
import sys

import openpyxl
from openpyxl.comments import Comment
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.table import Table


def value(v):
    if isinstance(v, bool):
        return {"t": "b", "v": v}
    if isinstance(v, (int, float)):
        return {"t": "n", "v": v}
    if isinstance(v, datetime.datetime):
        return {"t": "d", "v": v.isoformat()}
    if isinstance(v, datetime.date):
        return {"t": "d", "v": v.isoformat()}
    return {"t": "s", "v": str(v)}


def dump(path):
    wb = openpyxl.load_workbook(path)
    out = {"active": wb.sheetnames.index(wb.active.title), "sheets": []}
    for ws in wb.worksheets:
        cells = {}
        # Only the cells the file holds: iterating rows would visit the
        # whole used range, a million rows for a cell in the last one.
        for _, c in sorted(ws._cells.items()):
            if c.value is None and not c.has_style and c.comment is None:
                continue
            entry = value(c.value) if c.value is not None else {"t": "e"}
            entry["bold"] = bool(c.font and c.font.b)
            fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else None
            entry["fill"] = fill if isinstance(fill, str) else None
            entry["format"] = c.number_format
            if c.comment is not None:
                entry["comment"] = c.comment.text
            cells[c.coordinate] = entry
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
        out["sheets"].append({
            "name": ws.title,
            "state": ws.sheet_state,
            "cells": cells,
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "widths": widths,
            "freeze": ws.freeze_panes,
            "selected": bool(ws.sheet_view.tabSelected),
            "selection": ws.sheet_view.selection[0].sqref if ws.sheet_view.selection else None,
            "print_area": ",".join(ws.print_area) if isinstance(ws.print_area, list)
            else ws.print_area,
        })
    json.dump(out, sys.stdout, ensure_ascii=False)


def template(path):
    wb = openpyxl.Workbook()
    cover = wb.active
    cover.title = "表紙"
    cover["A1"] = "テーブル定義書"
    cover["A1"].font = Font(bold=True, size=16)
    cover.merge_cells("A1:C1")
    cover["A2"] = "作成日"
    cover["A2"].fill = PatternFill("solid", fgColor="FFFFCC00")
    cover["B3"].number_format = "0.00"
    cover.column_dimensions["B"].width = 30
    cover["C3"].comment = Comment("確認済み", "varnolt")
    data = wb.create_sheet("データ")
    for col, title in enumerate(["列名", "型", "桁"], start=1):
        c = data.cell(row=1, column=col, value=title)
        c.font = Font(bold=True)
        c.fill = PatternFill("solid", fgColor="FFCCE5FF")
    for col in range(1, 4):
        data.cell(row=2, column=col).fill = PatternFill("solid", fgColor="FFEEEEEE")
    data["D2"] = "=C2*2"
    data.column_dimensions["A"].width = 24
    data.column_dimensions["B"].width = 14
    data.merge_cells("E1:F1")
    data.freeze_panes = "A2"
    data.print_area = "A1:F40"
    hidden = wb.create_sheet("設定")
    hidden["A1"] = "version"
    hidden["B1"] = 3
    hidden.sheet_state = "hidden"
    listed = wb.create_sheet("表")
    listed.append(["名前", "値"])
    listed.append(["a", 1])
    listed.add_table(Table(displayName="T1", ref="A1:B2"))
    wb.active = 1
    wb.save(path)


if __name__ == "__main__":
    {"dump": dump, "template": template}[sys.argv[1]](sys.argv[2])
