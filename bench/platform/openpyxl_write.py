"""Writes the benchmark sheet with python3-openpyxl in write-only mode, and
compares two written sheets.

  openpyxl_write.py FILE ROWS   prints {"seconds": ..., "maxrss_kb": ...}: the
                                seconds from the new workbook to the saved
                                file, the cells made before
  openpyxl_write.py --compare A B
                                prints {"cells": ..., "difference": ...}: the
                                cells of the first sheets of both files, and
                                the first cell that differs ("" for none);
                                times compare to the second, numbers to 12
                                significant digits
"""
import datetime
import itertools
import json
import resource
import sys
import time

import openpyxl

DEPARTMENTS = ["営業部", "開発部", "総務部", "経理部", "人事部", "品質保証部", "購買部"]


def main(path, rows):
    # The cells first, so that the timing holds the writing alone.
    base = datetime.date(2000, 1, 1)
    data = []
    for r in range(1, rows + 1):
        data.append([
            r,
            r * 1.25,
            base + datetime.timedelta(days=r % 9000),
            datetime.datetime(2020, 1, 1) + datetime.timedelta(seconds=r * 37),
            "社員%06d 山田太郎" % r,
            DEPARTMENTS[r % len(DEPARTMENTS)],
            (r % 1000) / 7.0,
            r * 3,
            "備考：第%d行の説明文です。" % r,
            base + datetime.timedelta(days=r % 365),
        ])
    start = time.perf_counter()
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("データ")
    for row in data:
        ws.append(row)
    wb.save(path)
    seconds = time.perf_counter() - start
    rss = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"seconds": seconds, "maxrss_kb": rss}))


def comparable(value):
    if isinstance(value, datetime.datetime):
        return (value + datetime.timedelta(microseconds=500000)).replace(microsecond=0)
    if isinstance(value, float):
        return float("%.12g" % value)
    return value


def compare(a, b):
    # Rows are counted while read: a sheet written in write-only mode has no
    # <dimension>, so a read-only sheet's max_row is None.
    sheets = [openpyxl.load_workbook(f, read_only=True).worksheets[0] for f in (a, b)]
    cells = 0
    difference = ""
    rows = itertools.zip_longest(sheets[0].iter_rows(values_only=True),
                                 sheets[1].iter_rows(values_only=True))
    for r, (ra, rb) in enumerate(rows, 1):
        if ra is None or rb is None:
            difference = "row %d only in %s" % (r, a if rb is None else b)
            break
        if len(ra) != len(rb):
            difference = "row %d: %d cells against %d" % (r, len(ra), len(rb))
            break
        for c, (va, vb) in enumerate(zip(ra, rb), 1):
            cells += 1
            # A date the writer stores as a date-time reads back as one.
            if isinstance(va, datetime.date) and not isinstance(va, datetime.datetime):
                va = datetime.datetime.combine(va, datetime.time())
            if isinstance(vb, datetime.date) and not isinstance(vb, datetime.datetime):
                vb = datetime.datetime.combine(vb, datetime.time())
            if comparable(va) != comparable(vb):
                difference = "R%dC%d: %r against %r" % (r, c, va, vb)
                break
        if difference:
            break
    print(json.dumps({"cells": cells, "difference": difference}, ensure_ascii=False))


if __name__ == "__main__":
    if sys.argv[1] == "--compare":
        compare(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1], int(sys.argv[2]))
