#!/usr/bin/python3
# Makes the large sources `phoneloc-cli db import` must take in memory that
# follows the distinct prefixes, not the size of the file:
#   dat   OUT.dat [ENTRIES] [PREFIXES]   a phone.dat of ENTRIES index entries
#         (default 33,000,000) cycling over PREFIXES prefixes from 1300000
#         (default 1,000), 500 records, version 2210
#   csv   OUT.csv [ROWS] [PREFIXES]      a CSV of ROWS rows (default
#         10,000,000) cycling over PREFIXES prefixes (default 1,000,000:
#         every mobile prefix from 1000000; above 1,000,000 they start at
#         0000000), with all six columns
# Usage: make_import_inputs.py dat|csv OUT [COUNT] [PREFIXES]
# Then, for instance:
#   /usr/bin/time -v build/bin/phoneloc-cli db import OUT -o /tmp/x.mdb
# ("Maximum resident set size" is the peak).
import struct, sys

PROVINCES = ["北京", "广东", "江苏", "内蒙古", "新疆", "四川", "浙江", "山东", "河南", "湖北"]


def make_dat(path, entries, prefixes):
    records = b""
    offsets = []
    for i in range(500):
        offsets.append(8 + len(records))
        p = PROVINCES[i % 10]
        records += ("%s|%s第%d市|%06d|0%d" % (p, p, i, 100000 + i * 1000, 100 + i)).encode() + b"\0"
    with open(path, "wb") as f:
        f.write(b"2210" + struct.pack("<I", 8 + len(records)) + records)
        # One round over the prefixes, written as often as it fits.
        round_ = b"".join(struct.pack("<IIB", 1300000 + k, offsets[k % 500], 1 + k % 8) for k in range(prefixes))
        full, rest = divmod(entries, prefixes)
        block = round_ * max(1, 1000000 // prefixes)
        per_block = len(block) // len(round_)
        for _ in range(full // per_block):
            f.write(block)
        f.write(round_ * (full % per_block))
        f.write(round_[: rest * 9])


def make_csv(path, rows, prefixes):
    base = 1000000 if prefixes <= 1000000 else 0
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n")
        chunk = []
        for r in range(rows):
            k = r % prefixes
            p = PROVINCES[k % 10]
            chunk.append("%07d,%s,%s第%d市,0%d,%06d,中国移动\r\n" % (base + k, p, p, k % 500, 100 + k % 500,
                                                                 100000 + (k % 500) * 1000))
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk.clear()
        f.write("".join(chunk))


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("dat", "csv"):
        sys.exit(__doc__ or "usage: make_import_inputs.py dat|csv OUT [COUNT] [PREFIXES]")
    kind, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else (33000000 if kind == "dat" else 10000000)
    prefixes = int(sys.argv[4]) if len(sys.argv) > 4 else (1000 if kind == "dat" else 1000000)
    (make_dat if kind == "dat" else make_csv)(out, count, prefixes)
