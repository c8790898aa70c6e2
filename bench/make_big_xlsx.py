#!/usr/bin/python3
# Makes a workbook like the ones users drop: N rows (default 1,000,000) of a
# random mobile number (any of the segments in use, a fixed seed) stored as a
# number, a unique customer name and one of 100
# remarks (shared strings). With --header a row of captions comes first,
# "手机" over the numbers, so that a batch looks them up.
# Usage: make_big_xlsx.py OUT.xlsx [N] [--header]
import random, sys, zipfile
SEGMENTS = [130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 145, 147, 150, 151, 152, 153,
            155, 156, 157, 158, 159, 166, 170, 171, 173, 175, 176, 177, 178, 180, 181, 182,
            183, 184, 185, 186, 187, 188, 189, 191, 195, 198, 199]
rng = random.Random(9)
HEADER = "--header" in sys.argv[1:]
args = [a for a in sys.argv[1:] if a != "--header"]
N = int(args[1]) if len(args) > 1 else 1000000
path = args[0]
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
remarks = ["备注%d" % i for i in range(100)]
strings = ["客户%07d" % i for i in range(N)] + remarks
captions = ["手机", "客户", "备注"] if HEADER else []
HR = 1 if HEADER else 0  # rows before the data
first_caption = len(strings)
strings += captions
def sheet():
    yield '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet %s><dimension ref="A1:C%d"/><sheetFormatPr defaultRowHeight="15"/><sheetData>' % (NS, N + HR)
    buf = []
    if HEADER:
        s0 = first_caption
        buf.append('<row r="1" spans="1:3"><c r="A1" t="s"><v>%d</v></c><c r="B1" t="s"><v>%d</v></c><c r="C1" t="s"><v>%d</v></c></row>' % (s0, s0 + 1, s0 + 2))
    for i in range(N):
        number = rng.choice(SEGMENTS) * 100000000 + rng.randrange(100000000)
        r = i + 1 + HR
        buf.append('<row r="%d" spans="1:3"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c><c r="C%d" t="s"><v>%d</v></c></row>' % (r, r, number, r, i, r, N + i % 100))
        if len(buf) == 10000:
            yield "".join(buf); buf = []
    yield "".join(buf)
    yield '</sheetData></worksheet>'
def sst():
    yield '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst %s count="%d" uniqueCount="%d">' % (NS, 2 * N + len(captions), len(strings))
    for k in range(0, len(strings), 10000):
        yield "".join("<si><t>%s</t></si>" % s for s in strings[k:k + 10000])
    yield "</sst>"
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % REL)
    z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8"?><workbook %s><bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
    z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (REL, REL))
    with z.open("xl/sharedStrings.xml", "w", force_zip64=True) as f:
        for part in sst(): f.write(part.encode())
    with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
        for part in sheet(): f.write(part.encode())
