"""Workbooks for the definition-sheet tests.

  defsheet_xlsx.py template FILE  writes a template: title and header cells,
                                  a body block of two records of two rows
                                  each from row 5 (borders, a number format,
                                  row heights, a merged cell per record)
  defsheet_xlsx.py read FILE      prints the first sheet as JSON, read with
                                  zipfile and ElementTree only: cell values
                                  and types, each cell's number format and
                                  border, row heights, merged areas, the
                                  sheet names and the selection
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def template(path):
    from openpyxl import Workbook
    from openpyxl.styles import Border, Side

    wb = Workbook()
    ws = wb.active
    ws.title = "定義"
    ws["A1"] = "テーブル定義書"
    ws.merge_cells("A1:D1")
    ws["A2"] = "スキーマ"
    ws["A3"] = "テーブル名"
    thin = Side(style="thin")
    medium = Side(style="medium")
    for r in range(5, 9):
        for c in range(1, 5):
            first_line = r % 2 == 1
            ws.cell(r, c).border = Border(top=medium if first_line else thin, bottom=thin,
                                          left=thin, right=thin)
        ws.row_dimensions[r].height = 21 if r % 2 == 1 else 14
    for r in (5, 7):
        ws.cell(r, 1).number_format = "000"
        ws.merge_cells(start_row=r + 1, start_column=3, end_row=r + 1, end_column=4)
    ws["B5"] = "template text"
    wb.save(path)


def text_of(si):
    return "".join(t.text or "" for t in si.iter(M + "t"))


def read(path):
    z = zipfile.ZipFile(path)
    book = ET.fromstring(z.read("xl/workbook.xml"))
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels.iter(PR + "Relationship")}
    sheets = list(book.find(M + "sheets"))
    target = targets[sheets[0].get(R + "id")].lstrip("/")
    if not target.startswith("xl/"):
        target = "xl/" + target
    strings = []
    if "xl/sharedStrings.xml" in z.namelist():
        strings = [text_of(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml"))
                   .iter(M + "si")]
    styles = ET.fromstring(z.read("xl/styles.xml"))
    formats = {}
    numfmts = styles.find(M + "numFmts")
    if numfmts is not None:
        for f in numfmts:
            formats[int(f.get("numFmtId"))] = f.get("formatCode")
    borders = []
    for b in styles.find(M + "borders"):
        sides = {}
        for side in ("left", "right", "top", "bottom"):
            e = b.find(M + side)
            sides[side] = e.get("style") if e is not None and e.get("style") else ""
        borders.append(sides)
    xfs = list(styles.find(M + "cellXfs"))

    sheet = ET.fromstring(z.read(target))
    cells, heights = {}, {}
    for row in sheet.iter(M + "row"):
        if row.get("ht"):
            heights[row.get("r")] = float(row.get("ht"))
        for c in row.iter(M + "c"):
            t = c.get("t", "n")
            v = c.find(M + "v")
            entry = {"t": t, "formula": c.find(M + "f") is not None}
            if t == "s":
                entry["v"] = strings[int(v.text)]
            elif t == "inlineStr":
                entry["v"] = text_of(c.find(M + "is"))
            elif t == "b":
                entry["v"] = v.text == "1"
            elif t in ("str", "e"):
                entry["v"] = v.text if v is not None else ""
            elif v is not None:
                entry["v"] = float(v.text)
            xf = xfs[int(c.get("s", "0"))]
            fmt = int(xf.get("numFmtId", "0"))
            entry["format"] = formats.get(fmt, str(fmt))
            entry["border"] = borders[int(xf.get("borderId", "0"))]
            cells[c.get("r")] = entry
    merges = [m.get("ref") for m in sheet.iter(M + "mergeCell")]
    selection = sheet.find(f"{M}sheetViews/{M}sheetView/{M}selection")
    print(json.dumps({
        "sheets": [s.get("name") for s in sheets],
        "cells": cells,
        "heights": heights,
        "merged": merges,
        "selection": selection.get("sqref") if selection is not None else "A1",
    }, ensure_ascii=False))


if __name__ == "__main__":
    {"template": template, "read": read}[sys.argv[1]](sys.argv[2])
