#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace corbelia::test {

// Writes small hand-made PDFs for the cases no office suite makes on
// request: odd page sizes, turned pages, thousands of pages, form fields,
// many matches. Pages hold lines of Helvetica text.
struct MiniPDF {
    struct Page {
        double width = 612, height = 792;
        int rotate = 0;
        QStringList lines;
        bool field = false;     // a text form field on the page
        bool fieldLocked = false; // the field is already read-only
        QByteArray cropBox = {};  // "x1 y1 x2 y2" within the media box; none when empty
    };
    std::vector<Page> pages;

    QByteArray bytes() const
    {
        QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        std::vector<qsizetype> offsets;
        auto object = [&](const QByteArray& body) {
            offsets.push_back(out.size());
            out += QByteArray::number(static_cast<qsizetype>(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
        };
        const int n = static_cast<int>(pages.size());
        // 1 catalog, 2 pages, 3 font, then per page: page, contents, [field]
        std::vector<int> pageIDs, fieldIDs;
        int next = 4;
        for (const Page& page : pages) {
            pageIDs.push_back(next);
            next += 2;
            if (page.field) fieldIDs.push_back(next++);
        }
        QByteArray fields;
        for (int id : fieldIDs) fields += QByteArray::number(id) + " 0 R ";
        object("<< /Type /Catalog /Pages 2 0 R" +
               (fieldIDs.empty() ? QByteArray() : " /AcroForm << /Fields [" + fields + "] >>") + " >>");
        QByteArray kids;
        for (int id : pageIDs) kids += QByteArray::number(id) + " 0 R ";
        object("<< /Type /Pages /Count " + QByteArray::number(n) + " /Kids [" + kids + "] >>");
        object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        size_t fieldIndex = 0;
        for (int i = 0; i < n; ++i) {
            const Page& page = pages[static_cast<size_t>(i)];
            const int id = pageIDs[static_cast<size_t>(i)];
            QByteArray annots;
            int fieldID = 0;
            if (page.field) {
                fieldID = fieldIDs[fieldIndex++];
                annots = " /Annots [" + QByteArray::number(fieldID) + " 0 R]";
            }
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width, 'f', 5) + " " +
                   QByteArray::number(page.height, 'f', 5) + "]" +
                   (page.cropBox.isEmpty() ? QByteArray() : " /CropBox [" + page.cropBox + "]") + " /Rotate " + QByteArray::number(page.rotate) +
                   " /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(id + 1) + " 0 R" +
                   annots + " >>");
            QByteArray stream = "BT /F1 11 Tf 14 TL 40 " + QByteArray::number(page.height - 50) + " Td\n";
            for (const QString& line : page.lines) {
                QByteArray text = line.toLatin1();
                text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
                stream += "(" + text + ") Tj T*\n";
            }
            stream += "ET";
            object("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
            if (page.field)
                object("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name" + QByteArray::number(i) +
                       ") /Rect [40 40 240 70] /P " + QByteArray::number(id) + " 0 R /Ff " +
                       QByteArray::number(page.fieldLocked ? 1 : 0) + " >>");
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(static_cast<qsizetype>(offsets.size() + 1)) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(static_cast<qsizetype>(offsets.size() + 1)) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

    // Pages of `lines` lines of running text each.
    static MiniPDF text(int count, int lines = 40)
    {
        MiniPDF pdf;
        for (int p = 0; p < count; ++p) {
            Page page;
            for (int l = 0; l < lines; ++l)
                page.lines << QStringLiteral("Page %1 line %2: the quick brown fox jumps over the lazy dog again.")
                                  .arg(p + 1)
                                  .arg(l + 1);
            pdf.pages.push_back(page);
        }
        return pdf;
    }

    // A one-page letter-size PDF whose drawing fills the page over and over:
    // about 32 MB of drawing commands, deflated to a few tens of kilobytes,
    // that take poppler far longer than anyone waits. They are the page's
    // own contents, or, given `stampName`, the look of a full-page stamp of
    // that name over an empty page.
    static QByteArray endlessDrawing(const QByteArray& stampName = {})
    {
        const QByteArray fill = "0.5 g 0 0 612 792 re f\n";
        QByteArray content;
        content.reserve(32 * 1024 * 1024);
        while (content.size() + fill.size() <= content.capacity()) content += fill;
        // qCompress gives a zlib stream behind four bytes of length.
        const QByteArray stream = qCompress(content, 9).mid(4);
        const QByteArray endless = " /Length " + QByteArray::number(stream.size()) + " /Filter /FlateDecode >>\nstream\n" +
                                   stream + "\nendstream";
        QByteArray out = "%PDF-1.4\n";
        std::vector<qsizetype> offsets;
        const auto object = [&](const QByteArray& body) {
            offsets.push_back(out.size());
            out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
        };
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        if (stampName.isEmpty()) {
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
            object("<<" + endless);
        } else {
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R] >>");
            object("<< /Length 0 >>\nstream\n\nendstream");
            object("<< /Type /Annot /Subtype /Stamp /Rect [0 0 612 792] /F 4 /NM (" + stampName +
                   ") /AP << /N 6 0 R >> >>");
            object("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792]" + endless);
        }
        const qsizetype table = out.size();
        out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
        for (qsizetype at : offsets) out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
               QByteArray::number(table) + "\n%%EOF\n";
        return out;
    }
};

} // namespace corbelia::test
