#!/usr/bin/env python3
"""Writes huge but honest Office files into a folder: large on disk, every
part well formed, as a person's library may hold them. Some stay within what
the readers keep and must open; the others are past the readers' bounds and
must be refused in bounded memory.
  make_huge.py OUTPUT-FOLDER [NAME...] | --names | --expected"""
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_fixtures import W, X, package, pptx, rels  # noqa: E402

WORDS = ('the of and to in is was for on that with as by at from his her an which this be are or had not but '
         'they have one were all their there been has more when will would who so no out up into can some could '
         'quarter harbour ledger minutes revenue tender survey lantern meadow orchard').split()


def text(rng, words):
    return ' '.join(rng.choice(WORDS) for _ in range(words))


def noise_png(rng, width, height):
    """A picture of noise, which no compressor shrinks: its file is as large
    as its pixels."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    row = width * 3
    raw = b''.join(b'\0' + rng.randbytes(row) for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 0)) + chunk(b'IEND', b''))


def picture_run(rel_id, index):
    emu = 3_000_000
    return (f'<w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing">'
            f'<wp:extent cx="{emu}" cy="{emu}"/><wp:docPr id="{index + 1}" name="p{index}"/>'
            '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
            '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            f'<pic:nvPicPr><pic:cNvPr id="{index + 1}" name="p{index}"/><pic:cNvPicPr/></pic:nvPicPr>'
            f'<pic:blipFill><a:blip xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
            f'r:embed="{rel_id}"/></pic:blipFill>'
            f'<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{emu}" cy="{emu}"/></a:xfrm></pic:spPr>'
            '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')


def types(*overrides):
    rows = ''.join(f'<Override PartName="/{name}" ContentType="{kind}"/>' for name, kind in overrides)
    return ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
            f'{rows}</Types>')


def long_report(path, rng):
    """About 60 MB of prose in 180,000 paragraphs: a long document, under
    every bound, which must open."""
    body = ''.join(f'<w:p><w:r><w:t>{text(rng, 50)}</w:t></w:r></w:p>' for _ in range(180_000))
    package(path, {
        '[Content_Types].xml': types(('word/document.xml', 'application/vnd.openxmlformats-officedocument'
                                      '.wordprocessingml.document.main+xml')),
        '_rels/.rels': rels(('rId1', 'officeDocument', 'word/document.xml')),
        'word/document.xml': f'<w:document {W}><w:body>{body}</w:body></w:document>'})


def photo_report(path, rng):
    """Eight pictures of about 8 MB each between paragraphs: 64 MB on disk."""
    runs, media, links = [], {}, []
    for i in range(8):
        runs.append(f'<w:p><w:r><w:t>{text(rng, 40)}</w:t></w:r></w:p><w:p>{picture_run(f"rIdP{i}", i)}</w:p>')
        media[f'word/media/image{i}.png'] = noise_png(rng, 1650, 1650)
        links.append((f'rIdP{i}', 'image', f'media/image{i}.png'))
    package(path, {
        '_rels/.rels': rels(('rId1', 'officeDocument', 'word/document.xml')),
        'word/_rels/document.xml.rels': rels(*links),
        'word/document.xml': f'<w:document {W}><w:body>{"".join(runs)}</w:body></w:document>',
        **media})


def photo_deck(path, rng):
    """Thirty slides, each a picture of about 8.5 MB: 256 MB on disk."""
    slides = 30
    parts = {}
    pptx_parts = {}
    for i in range(slides):
        pptx_parts[f'ppt/media/image{i + 1}.png'] = noise_png(rng, 1700, 1700)
        parts[f'ppt/slides/_rels/slide{i + 1}.xml.rels'] = rels(('rIdP', 'image', f'../media/image{i + 1}.png'))
    picture = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
               '<p:blipFill><a:blip r:embed="rIdP"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
               '<p:spPr><a:xfrm><a:off x="1524000" y="0"/><a:ext cx="6858000" cy="6858000"/></a:xfrm>'
               '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    pptx(path, picture, slides=slides, extra={**parts, **pptx_parts})


def strings_workbook(path, rng, count, words):
    """A workbook whose shared strings hold `count` sentences, each cell of
    its one sheet pointing at one of them."""
    strings = ''.join(f'<si><t>{text(rng, words)}</t></si>' for _ in range(count))
    rows = ''.join(f'<row r="{r + 1}"><c r="A{r + 1}" t="s"><v>{r}</v></c></row>' for r in range(min(count, 1000)))
    package(path, {
        'xl/workbook.xml': f'<workbook {X} xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                           '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        'xl/_rels/workbook.xml.rels': rels(('rId1', 'worksheet', 'worksheets/sheet1.xml'),
                                           ('rId2', 'sharedStrings', 'sharedStrings.xml')),
        'xl/worksheets/sheet1.xml': f'<worksheet {X}><sheetData>{rows}</sheetData></worksheet>',
        'xl/sharedStrings.xml': f'<sst {X} count="{count}" uniqueCount="{count}">{strings}</sst>'},
        level=1)


def strings_past(path):
    """256 MB of shared strings stored as they are, far past what a workbook
    may be, written a piece at a time."""
    rng = random.Random(256)

    def strings(entry):
        entry.write(f'<sst {X}>'.encode())
        for _ in range(4096):
            entry.write(''.join(f'<si><t>{rng.randbytes(24).hex()}</t></si>' for _ in range(1024)).encode())
        entry.write(b'</sst>')
    package(path, {
        'xl/workbook.xml': f'<workbook {X} xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                           '<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>',
        'xl/_rels/workbook.xml.rels': rels(('rId1', 'worksheet', 'worksheets/sheet1.xml'),
                                           ('rId2', 'sharedStrings', 'sharedStrings.xml')),
        'xl/worksheets/sheet1.xml': f'<worksheet {X}><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>'
                                    '</sheetData></worksheet>',
        'xl/sharedStrings.xml': strings})


MAKERS = {
    'huge-long-report.docx': long_report,
    'huge-photo-report.docx': photo_report,
    'huge-photo-deck.pptx': photo_deck,
    # Half a million sentences: within the workbook's bounds on disk.
    'huge-strings.xlsx': lambda path, rng: strings_workbook(path, rng, 500_000, 8),
    'huge-strings-past.xlsx': lambda path, rng: strings_past(path),
}

# What each file gives as a thumbnail: those within the bounds are drawn.
REFUSED = {'huge-strings-past.xlsx'}


def main():
    """With "--names", lists the files it makes; with "--expected", each
    one's name and what its thumbnail comes to ("thumbnail" or "no
    thumbnail"); with names after the folder, makes only those, so that
    several makers can share the work."""
    if sys.argv[1] == '--names':
        print('\n'.join(MAKERS))
        return
    if sys.argv[1] == '--expected':
        print('\n'.join(f'{name} {"no thumbnail" if name in REFUSED else "thumbnail"}' for name in MAKERS))
        return
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in sys.argv[2:] or MAKERS:
        # Each file from its own seed: the same bytes however they are shared out.
        MAKERS[name](os.path.join(out, name), random.Random(f'58 {name}'))


if __name__ == '__main__':
    main()
