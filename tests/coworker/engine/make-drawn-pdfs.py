#!/usr/bin/env python3
"""Writes the PDFs of the drawn-page tests: pages whose content streams draw
images, inline images, forms, lines, curves and fills, in known numbers.
    python3 make-drawn-pdfs.py OUTDIR
"""
import os
import sys
import zlib


class Pdf:
    def __init__(self):
        self.objects = []  # bodies, numbered from 1
        self.pages = []

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def image(self, width, height):
        data = zlib.compress(bytes(width * height))
        return self.add(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                        b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (width, height, len(data))
                        + data + b"\nendstream")

    def form(self, content, xobjects=None):
        resources = b"<< /XObject << %s >> >>" % refs(xobjects) if xobjects else b"<< >>"
        return self.add(b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources %s /Length %d >>\nstream\n"
                        % (resources, len(content)) + content + b"\nendstream")

    def page(self, content, xobjects=None):
        self.pages.append((content, xobjects or {}))

    def write(self, path):
        font = self.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        tree = len(self.objects) + 1
        first_page = tree + 1
        kids = b" ".join(b"%d 0 R" % (first_page + 2 * i) for i in range(len(self.pages)))
        bodies = list(self.objects)
        bodies.append(b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(self.pages), kids))
        for i, (content, xobjects) in enumerate(self.pages):
            resources = b"<< /Font << /F1 %d 0 R >> /XObject << %s >> >>" % (font, refs(xobjects))
            bodies.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %s /Contents %d 0 R >>"
                          % (tree, resources, first_page + 2 * i + 1))
            bodies.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        catalog = len(bodies) + 1
        bodies.append(b"<< /Type /Catalog /Pages %d 0 R >>" % tree)
        out = bytearray(b"%PDF-1.4\n")
        offsets = []
        for number, body in enumerate(bodies, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
        for offset in offsets:
            out += b"%010d 00000 n \n" % offset
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, catalog, xref)
        with open(path, "wb") as f:
            f.write(out)


def refs(xobjects):
    return b" ".join(b"/%s %d 0 R" % (name.encode(), number) for name, number in (xobjects or {}).items())


def text(words):
    return b"BT /F1 11 Tf 72 700 Td (%s) Tj ET\n" % words.encode()


# A frame with four rounded corners: the same four curves on every page.
FRAME = (b"40 60 m 40 740 l 40 752 48 760 60 760 c 552 760 l 564 760 572 752 572 740 c "
         b"572 60 l 572 48 564 40 552 40 c 60 40 l 48 40 40 48 40 60 c S\n")


def template(out):
    """40 pages under one letterhead: the same logo object and frame on each;
    page 17 also has a chart of its own."""
    pdf = Pdf()
    logo = pdf.image(400, 400)
    chart = pdf.image(600, 400)
    for number in range(1, 41):
        content = b"q 40 0 0 40 500 720 cm /Logo Do Q\n" + FRAME + text("Report text of page %d" % number)
        xobjects = {"Logo": logo}
        if number == 17:
            content += b"q 300 0 0 200 100 300 cm /Chart Do Q\n"
            xobjects["Chart"] = chart
        pdf.page(content, xobjects)
    pdf.write(os.path.join(out, "template.pdf"))
    short = Pdf()
    logo = short.image(400, 400)
    for number in range(1, 4):
        short.page(b"q 40 0 0 40 500 720 cm /Logo Do Q\n" + text("Short page %d" % number), {"Logo": logo})
    short.write(os.path.join(out, "three.pdf"))


def sizes(out):
    """One image a page: 119 x 2000, 400 x 400, 300 x 400."""
    pdf = Pdf()
    for width, height in ((119, 2000), (400, 400), (300, 400)):
        pdf.page(b"q 100 0 0 100 100 100 cm /Im Do Q\n", {"Im": pdf.image(width, height)})
    pdf.write(os.path.join(out, "sizes.pdf"))


def fills(count):
    return b"".join(b"%d 100 5 5 re f\n" % (i % 500) for i in range(count))


def paths(out):
    pdf = Pdf()
    # 1: a table grid, horizontal and vertical lines only.
    grid = b"".join(b"72 %d m 540 %d l S\n" % (y, y) for y in range(100, 700, 50))
    grid += b"".join(b"%d 100 m %d 650 l S\n" % (x, x) for x in range(72, 541, 78))
    pdf.page(grid)
    # 2: one diagonal line, then back along itself with h.
    pdf.page(b"100 100 m 300 400 l h S\n")
    # 3: one curve of each kind.
    pdf.page(b"100 100 m 150 200 250 200 300 100 c 350 150 400 100 v 450 150 500 100 y S\n")
    # 4 to 6: 100, 99 and 1000 painted rectangles.
    for count in (100, 99, 1000):
        pdf.page(fills(count))
    # 7: two inline images and a picture inside a form inside a form.
    picture = pdf.image(500, 500)
    inner = pdf.form(b"/P Do\n", {"P": picture})
    outer = pdf.form(b"/Inner Do\n", {"Inner": inner})
    inline = b"BI /W 4 /H 4 /CS /G /BPC 8 ID " + bytes(16) + b" EI\n"
    pdf.page(b"q 10 0 0 10 50 50 cm " + inline + b"Q 200 300 m q 10 0 0 10 80 80 cm " + inline + b"Q /Outer Do\n",
             {"Outer": outer})
    # 8: a picture four forms deep, past what is followed.
    nested = pdf.form(b"/P Do\n", {"P": picture})
    for _ in range(3):
        nested = pdf.form(b"/F Do\n", {"F": nested})
    pdf.page(b"/F Do\n", {"F": nested})
    # 9: operators without their operands, and a name that names nothing.
    pdf.page(b"l c 5 v /Missing Do 10 10 m 20 30 l\n")
    pdf.write(os.path.join(out, "paths.pdf"))


def quarter(out):
    """A white page whose top-right quarter is black."""
    pdf = Pdf()
    pdf.page(b"0 g 306 396 306 396 re f\n")
    pdf.write(os.path.join(out, "quarter.pdf"))


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    template(folder)
    sizes(folder)
    paths(folder)
    quarter(folder)
