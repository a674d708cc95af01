#!/usr/bin/env python3
"""Writes the hostile documents the robustness checks read into a folder:
deeply nested XML and packages that inflate far past what a reader may hold,
each small on disk.   make_fixtures.py OUTPUT-FOLDER"""
import os
import sys
import zipfile
import zlib

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
P = ('xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
     'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
X = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
O = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
     'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
     'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"')
RELS = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
T = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
MB = 1024 * 1024


def package(path, parts, level=9):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=level) as z:
        for name, data in parts.items():
            if callable(data):
                # Written a piece at a time, as it is made: a part too large to
                # hold whole, stored as it is.
                with z.open(zipfile.ZipInfo(name), 'w') as entry:
                    data(entry)
            else:
                z.writestr(name, data if isinstance(data, bytes) else data.encode())


def rels(*items):
    rows = ''.join(f'<Relationship Id="{i}" Type="{T}{t}" Target="{target}"/>' for i, t, target in items)
    return f'<Relationships {RELS}>{rows}</Relationships>'


def docx(path, body, extra=None):
    parts = {'word/document.xml': f'<w:document {W}><w:body>{body}</w:body></w:document>'}
    parts.update(extra or {})
    package(path, parts)


def pptx(path, tree, slides=1, extra=None):
    parts = {
        '_rels/.rels': rels(('rId1', 'officeDocument', 'ppt/presentation.xml')),
        'ppt/presentation.xml': f'<p:presentation {P}><p:sldIdLst>'
        + ''.join(f'<p:sldId id="{256 + i}" r:id="rId{i + 1}"/>' for i in range(slides))
        + '</p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/></p:presentation>',
        'ppt/_rels/presentation.xml.rels': rels(*[(f'rId{i + 1}', 'slide', f'slides/slide{i + 1}.xml')
                                                  for i in range(slides)]),
    }
    for i in range(slides):
        parts[f'ppt/slides/slide{i + 1}.xml'] = f'<p:sld {P}><p:cSld><p:spTree>{tree}</p:spTree></p:cSld></p:sld>'
    parts.update(extra or {})
    package(path, parts)


def xlsx(path, sheet='<sheetData/>', strings=None):
    parts = {
        'xl/workbook.xml': f'<workbook {X} xmlns:r="{T[:-1]}"><sheets><sheet name="S" sheetId="1" r:id="rId1"/>'
        '</sheets></workbook>',
        'xl/_rels/workbook.xml.rels': rels(('rId1', 'worksheet', 'worksheets/sheet1.xml')),
        'xl/worksheets/sheet1.xml': f'<worksheet {X}>{sheet}</worksheet>',
    }
    if strings is not None:
        parts['xl/sharedStrings.xml'] = f'<sst {X}>{strings}</sst>'
    package(path, parts)


def odf(path, kind, body):
    # The mimetype entry comes first and is stored, as the format asks.
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), f'application/vnd.oasis.opendocument.{kind}')
        z.writestr('content.xml', f'<office:document-content {O}><office:body>{body}</office:body>'
                   '</office:document-content>')


def pdf(path, content):
    """A one-page PDF whose page draws `content`, stored deflated."""
    stream = zlib.compress(content, 9)
    objects = [b'<< /Type /Catalog /Pages 2 0 R >>',
               b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
               b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>',
               b'<< /Length %d /Filter /FlateDecode >>\nstream\n' % len(stream) + stream + b'\nendstream']
    out = bytearray(b'%PDF-1.4\n')
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % number + body + b'\nendobj\n'
    table = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    out += b''.join(b'%010d 00000 n \n' % at for at in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, table)
    with open(path, 'wb') as f:
        f.write(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    at = lambda name: os.path.join(out, name)
    text = '<w:p><w:r><w:t>deep</w:t></w:r></w:p>'
    # Nesting far past any real document.
    docx(at('deep-paragraphs.docx'), '<w:p>' * 100_000)
    docx(at('deep-content-controls.docx'), '<w:sdt><w:sdtContent>' * 5_000 + text + '</w:sdtContent></w:sdt>' * 5_000)
    docx(at('deep-tables.docx'), '<w:tbl><w:tr><w:tc>' * 3_000 + text + '</w:tc></w:tr></w:tbl>' * 3_000)
    docx(at('deep-notes.docx'), text, {
        'word/footnotes.xml': f'<w:footnotes {W}><w:footnote w:id="1">' + '<w:p>' * 50_000 + '</w:footnote></w:footnotes>'})
    grp = '<p:grpSp><p:nvGrpSpPr><p:cNvPr id="3" name="g"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>'
    pptx(at('deep-groups.pptx'), grp * 13_400 + '</p:grpSp>' * 13_400)
    pptx(at('deep-shapes.pptx'), '<p:sp>' * 100_000)
    xlsx(at('deep-cell.xlsx'), '<sheetData><row><c t="inlineStr">' + '<is>' * 106_000 + '</c></row></sheetData>')
    xlsx(at('deep-strings.xlsx'), strings='<si>' + '<r>' * 106_000)
    span = '<text:span>' * 200_000 + 'deep' + '</text:span>' * 200_000
    odf(at('deep-spans.odt'), 'text', f'<office:text><text:p>{span}</text:p></office:text>')
    odf(at('deep-frames.odp'), 'presentation', '<office:presentation><draw:page>' + '<draw:g>' * 200_000
        + f'<text:p>{span}</text:p></draw:page></office:presentation>')
    # Packages whose parts each stay under the per-part cap but whose trees
    # amplify past any budget.
    docx(at('bomb-paragraphs.docx'), '<w:p/>' * (10 * MB))
    pptx(at('bomb-shapes.pptx'), '<p:sp/>' * (9 * MB), slides=2)
    # Each slide within what one slide may hold, the deck far past it.
    pptx(at('bomb-slides.pptx'), '<p:sp/>' * 450_000, slides=12)
    xlsx(at('bomb-strings.xlsx'), strings='<si/>' * (12 * MB))
    headers = {f'word/header{i}.xml': '<w:hdr ' + W + '>' + '<w:p/>' * (8 * MB) + '</w:hdr>' for i in range(6)}
    headers['word/_rels/document.xml.rels'] = rels(*[(f'rIdH{i}', 'header', f'header{i}.xml') for i in range(6)])
    docx(at('bomb-parts.docx'), '<w:p/>' * MB, headers)
    # One part past the per-part cap.
    docx(at('bomb-part.docx'), '<w:p><w:r><w:t>' + 'x' * (70 * MB) + '</w:t></w:r></w:p>')
    # A page of about 128 MB of drawing commands, each filling the whole
    # page: hours of drawing from some 130 kB on disk.
    pdf(at('bomb-drawing.pdf'), b'0.5 g 0 0 612 792 re f\n' * (128 * MB // 24))
    # Empty and damaged files.
    open(at('zero.pptx'), 'wb').close()
    open(at('zero.docx'), 'wb').close()
    with open(at('truncated.xlsx'), 'wb') as f:
        f.write(b'PK\x03\x04' + b'\0' * 60)


if __name__ == '__main__':
    main()
