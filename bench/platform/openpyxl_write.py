"""Writes the benchmark sheet with python3-openpyxl in write-only mode.

  openpyxl_write.py FILE ROWS   prints {"seconds": ..., "maxrss_kb": ...}: the
                                seconds from the new workbook to the saved
                                file, the cells made before
"""
import datetime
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


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
