// Drawings written into PDFs as stamps, checked by qpdf and shown by
// poppler's renderer, and into pictures; the names of downloaded copies.
#include "platform/HeifPicture.h"
#include "sketch/SketchExport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <tiffio.h>

using namespace corbelia;

namespace {

// A PDF of `pages` blank pages of 300 × 420 points, from Qt's own writer.
QByteArray blankPDF(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(300, 420), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int i = 1; i < pages; ++i) writer.newPage();
    painter.end();
    return bytes;
}

SketchStroke stroke(const char* pen, const char* color, double size, QList<QList<double>> points, int page = 0)
{
    SketchStroke s;
    s.pen = QString::fromLatin1(pen);
    s.color = QString::fromLatin1(color);
    s.size = size;
    s.opacity = 1;
    s.points = std::move(points);
    if (page) s.page = page;
    return s;
}

// A note in 18-point type on `page`, placed at (x, y).
SketchNote noteAt(int page, double x, double y, const QString& text)
{
    SketchNote note;
    note.page = page;
    note.x = x;
    note.y = y;
    note.size = 18;
    note.text = text;
    return note;
}

QList<QList<double>> across(double y, double from, double to)
{
    QList<QList<double>> out;
    for (int i = 0; i <= 20; ++i) out.append({from + (to - from) * i / 20.0, y});
    return out;
}

struct Stamp {
    std::string subtype, name, user;
    std::vector<double> rect;
    long long flags = 0;
};

std::vector<std::vector<Stamp>> stampsOf(const QByteArray& bytes)
{
    QPDF pdf;
    pdf.processMemoryFile("x.pdf", bytes.constData(), size_t(bytes.size()));
    std::vector<std::vector<Stamp>> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        std::vector<Stamp> stamps;
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle a = annots.getArrayItem(i);
            Stamp s;
            s.subtype = a.getKey("/Subtype").getName();
            s.name = a.getKey("/NM").getUTF8Value();
            s.user = a.getKey("/T").getUTF8Value();
            s.flags = a.getKey("/F").getIntValue();
            for (int k = 0; k < 4; ++k) s.rect.push_back(a.getKey("/Rect").getArrayItem(k).getNumericValue());
            EXPECT_TRUE(a.getKey("/AP").getKey("/N").isStream());
            stamps.push_back(s);
        }
        out.push_back(stamps);
    }
    return out;
}

// `qpdf --check` through the library.
bool qpdfChecks(const QString& path)
{
    QPDFJob job;
    const std::string file = path.toStdString();
    const char* argv[] = {"qpdf", "--check", file.c_str(), nullptr};
    job.initializeFromArgv(argv);
    job.run();
    return job.getExitCode() == 0; // neither errors nor warnings
}

// The page as poppler's renderer draws it, at 72 dots per inch.
QImage rendered(const QString& pdf, int page = 1)
{
    const QString prefix = pdf + QStringLiteral(".render");
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                              QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                              QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
    EXPECT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    return QImage(prefix + QStringLiteral(".png"));
}

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(SketchExport, APDFGainsAHighlightsAndAnInkStampThatOtherReadersShow)
{
    QTemporaryDir dir;
    const QByteArray blank = blankPDF(2);
    const QList<SketchStroke> strokes{stroke("highlighter", "#fff01f", 20, across(100, 40, 250)),
                                      stroke("pen", "#1030c0", 6, across(300, 40, 250))};
    const QByteArray drawn = SketchExport::pdf(blank, strokes, {});
    const QString path = write(dir, "drawn.pdf", drawn);
    EXPECT_TRUE(qpdfChecks(path));

    const std::vector<std::vector<Stamp>> pages = stampsOf(drawn);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 2u);
    EXPECT_TRUE(pages[1].empty()) << "a page without drawings is left as it was";
    const Stamp& glow = pages[0][0];
    const Stamp& ink = pages[0][1];
    EXPECT_EQ(glow.subtype, "/Stamp");
    EXPECT_EQ(ink.subtype, "/Stamp");
    EXPECT_EQ(glow.name.rfind("corbelia-highlights-", 0), 0u) << glow.name;
    EXPECT_EQ(ink.name.rfind("corbelia-ink-", 0), 0u) << ink.name;
    const std::string glowID = glow.name.substr(strlen("corbelia-highlights-")), inkID = ink.name.substr(strlen("corbelia-ink-"));
    EXPECT_EQ(glowID.size(), 36u);
    EXPECT_EQ(QString::fromStdString(glowID), QString::fromStdString(glowID).toUpper());
    EXPECT_NE(glowID, inkID);
    for (const std::string& id : {glowID, inkID})
        EXPECT_EQ(QUuid::fromString(QString::fromStdString(id)).version(), QUuid::Random) << id;
    for (const Stamp* s : {&glow, &ink}) {
        EXPECT_EQ(s->user, "Corbelia");
        EXPECT_EQ(s->flags & 4, 4);
        // The crop box: Qt's writer took the nearest paper size, A6.
        EXPECT_NEAR(s->rect[2] - s->rect[0], 297, 0.01);
        EXPECT_NEAR(s->rect[3] - s->rect[1], 420, 0.01);
    }

    // Poppler draws the marks where they were drawn, y down from the top.
    const QImage page = rendered(path);
    ASSERT_FALSE(page.isNull());
    const QColor highlighted = page.pixelColor(145, 100), inked = page.pixelColor(145, 300), empty = page.pixelColor(145, 200);
    EXPECT_GT(highlighted.red(), 200);
    EXPECT_LT(highlighted.blue(), 120) << "the highlighter's yellow";
    EXPECT_LT(inked.red(), 90);
    EXPECT_GT(inked.blue(), 120) << "the pen's blue";
    EXPECT_EQ(empty, QColor(Qt::white));
    page.save(dir.filePath(QStringLiteral("page.png")));
    page.save(test::shotPath(QStringLiteral("sketch-pdf-stamps-in-poppler")));

    // A further save adds stamps after the earlier ones.
    const QByteArray again = SketchExport::pdf(drawn, {stroke("pen", "#000000", 4, across(350, 40, 100))}, {});
    const std::vector<std::vector<Stamp>> twice = stampsOf(again);
    ASSERT_EQ(twice[0].size(), 3u);
    EXPECT_EQ(twice[0][0].name, glow.name);
    EXPECT_EQ(twice[0][2].name.rfind("corbelia-ink-", 0), 0u);
}

namespace {

enum class Rewrite { packed, linearised, encrypted };

// The file as qpdf writes it: with its objects packed into object streams,
// whose cross-reference section is a stream too; linearised for reading
// over the web, its last cross-reference section the first page's, near
// the start; or encrypted with an empty password to open it.
QByteArray rewritten(const QByteArray& bytes, Rewrite how)
{
    QPDF pdf;
    pdf.processMemoryFile("rewritten.pdf", bytes.constData(), size_t(bytes.size()));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    if (how == Rewrite::packed) writer.setObjectStreamMode(qpdf_o_generate);
    if (how == Rewrite::linearised) writer.setLinearization(true);
    if (how == Rewrite::encrypted)
        writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
    const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

// The file with the place its last cross-reference section names moved,
// which qpdf mends as it reads.
QByteArray misplaced(QByteArray bytes)
{
    const qsizetype at = bytes.lastIndexOf("startxref");
    const qsizetype from = bytes.indexOf('\n', at) + 1, to = bytes.indexOf('\n', from);
    return bytes.replace(from, to - from, QByteArray::number(bytes.mid(from, to - from).toLongLong() - 7));
}

} // namespace

// Drawings go into a PDF as an update after the file's own bytes, in the
// form of its cross-reference section; a file qpdf had to mend is written
// anew. Either way other readers find the marks, and a second save adds
// its update after the first.
TEST(SketchExport, DrawingsAreAppendedAfterTheFileAsItCame)
{
    QTemporaryDir dir;
    const QByteArray blank = blankPDF(2);
    struct Case {
        const char* name;
        QByteArray source;
        bool appended;
        bool appendedAgain; // to what the first save wrote
    };
    const QList<Case> cases{
        {"a cross-reference table", blank, true, true},
        {"a cross-reference stream", rewritten(blank, Rewrite::packed), true, true},
        {"a linearised file", rewritten(blank, Rewrite::linearised), true, true},
        // Its new strings and streams would need the file's key, which it keeps.
        {"an encrypted file", rewritten(blank, Rewrite::encrypted), false, false},
        {"a file that needs mending", misplaced(blank), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray once = SketchExport::pdf(c.source, {stroke("pen", "#1030c0", 6, across(300, 40, 250))}, {});
        EXPECT_EQ(once.startsWith(c.source), c.appended);
        const QByteArray twice =
            SketchExport::pdf(once, {stroke("highlighter", "#fff01f", 20, across(100, 40, 250), 1)}, {});
        EXPECT_EQ(twice.startsWith(once), c.appendedAgain);
        const QString path = write(dir, "twice.pdf", twice);
        EXPECT_TRUE(qpdfChecks(path));
        EXPECT_EQ(twice.contains("/Encrypt"), c.source.contains("/Encrypt"));
        const std::vector<std::vector<Stamp>> pages = stampsOf(twice);
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_EQ(pages[0].size(), 1u);
        ASSERT_EQ(pages[1].size(), 1u);
        EXPECT_EQ(pages[0][0].name.rfind("corbelia-ink-", 0), 0u);
        EXPECT_EQ(pages[1][0].name.rfind("corbelia-highlights-", 0), 0u);
        const QImage first = rendered(path, 1), second = rendered(path, 2);
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_GT(first.pixelColor(145, 300).blue(), 120) << "poppler shows the pen";
        EXPECT_LT(second.pixelColor(145, 100).blue(), 120) << "and the highlighter";
        EXPECT_EQ(second.pixelColor(145, 300), QColor(Qt::white));
    }
}

// An update follows the file only while every place its cross-reference
// section names fits that section's form: ten digits in a table, four
// bytes in the stream an update writes.
TEST(SketchExport, AnUpdateFollowsTheFileWhileItsPlacesFit)
{
    using SketchExport::CrossReference;
    using SketchExport::PdfWrite;
    constexpr quint64 GB = 1ull << 30;
    const SketchExport::PlaceLimits small{1000, 500};
    struct Case {
        const char* name;
        quint64 file, update;
        CrossReference form;
        std::optional<SketchExport::PlaceLimits> limits;
        PdfWrite way;
    };
    const QList<Case> cases{
        {"a small file, stream", 40'000, 3'000, CrossReference::stream, std::nullopt, PdfWrite::appended},
        {"a small file, table", 40'000, 3'000, CrossReference::table, std::nullopt, PdfWrite::appended},
        {"stream, reaching the last four-byte place", 0xffffffffull - 3'000, 3'000, CrossReference::stream,
         std::nullopt, PdfWrite::appended},
        {"stream, one byte past it", 0xffffffffull - 2'999, 3'000, CrossReference::stream, std::nullopt,
         PdfWrite::whole},
        // A file well below 4 GB that its update carries past them.
        {"stream, carried past by the update", 4 * GB - 1'000, 3'000, CrossReference::stream, std::nullopt,
         PdfWrite::whole},
        {"stream, a file past them already", 5 * GB, 3'000, CrossReference::stream, std::nullopt, PdfWrite::whole},
        {"table, a file of 4 GB and more", 5 * GB, 3'000, CrossReference::table, std::nullopt, PdfWrite::appended},
        {"table, reaching ten digits' last place", 9'999'999'999ull - 3'000, 3'000, CrossReference::table, std::nullopt,
         PdfWrite::appended},
        {"table, one byte past it", 9'999'999'999ull - 2'999, 3'000, CrossReference::table, std::nullopt,
         PdfWrite::whole},
        {"an update larger than any place", 0, ~0ull, CrossReference::stream, std::nullopt, PdfWrite::whole},
        {"sizes whose sum wraps around", ~0ull, 2, CrossReference::table, std::nullopt, PdfWrite::whole},
        {"given limits, stream within", 400, 100, CrossReference::stream, small, PdfWrite::appended},
        {"given limits, stream past", 401, 100, CrossReference::stream, small, PdfWrite::whole},
        {"given limits, table within", 900, 100, CrossReference::table, small, PdfWrite::appended},
        {"given limits, table past", 901, 100, CrossReference::table, small, PdfWrite::whole},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SketchExport::pdfWrite(c.file, c.update, c.form, c.limits.value_or(SketchExport::PlaceLimits{})),
                  c.way)
            << c.name;
}

namespace {

// Where the file's last cross-reference section begins.
qsizetype lastSectionOf(const QByteArray& bytes)
{
    const qsizetype at = bytes.lastIndexOf("startxref");
    const qsizetype from = bytes.indexOf('\n', at) + 1;
    return bytes.mid(from, bytes.indexOf('\n', from) - from).toLongLong();
}

bool hasID(const QByteArray& pdfBytes)
{
    QPDF pdf;
    pdf.processMemoryFile("x.pdf", pdfBytes.constData(), size_t(pdfBytes.size()));
    return pdf.getTrailer().hasKey("/ID");
}

// The bytes written from `source` without what differs from one write to
// the next: the stamps' UUIDs and the changing half of the file's /ID. A
// source without an /ID gets a first half the writer makes from the clock
// (to the second) too, so two writes a second apart differ there as well;
// one with an /ID keeps its own, which must then match.
QByteArray steady(QByteArray bytes, const QByteArray& source)
{
    for (const QByteArray& prefix : {QByteArray("corbelia-ink-"), QByteArray("corbelia-highlights-")})
        for (qsizetype at = bytes.indexOf(prefix); at >= 0; at = bytes.indexOf(prefix, at + 1))
            bytes.replace(at + prefix.size(), 36, QByteArray(36, 'U'));
    const bool madeAnew = !hasID(source);
    for (qsizetype at = bytes.indexOf("/ID ["); at >= 0; at = bytes.indexOf("/ID [", at + 1)) {
        const qsizetype first = bytes.indexOf('<', at);
        const qsizetype second = bytes.indexOf('<', bytes.indexOf('>', first));
        QList<qsizetype> halves{second};
        if (madeAnew) halves.append(first);
        for (const qsizetype half : std::as_const(halves)) {
            const qsizetype end = bytes.indexOf('>', half);
            bytes.replace(half + 1, end - half - 1, QByteArray(end - half - 1, '0'));
        }
    }
    return bytes;
}

} // namespace

// A save whose update would reach past the places its section can name
// writes the file anew, as a save that never appends does, byte for byte
// but for what every write makes new; one byte of room more and it
// appends. The limit of the other form changes nothing.
TEST(SketchExport, AnUpdateThatWouldReachTooFarIsWrittenAnew)
{
    using SketchExport::PlaceLimits;
    QTemporaryDir dir;
    const QByteArray blank = blankPDF(2);
    const QList<SketchStroke> strokes{stroke("highlighter", "#fff01f", 20, across(100, 40, 250)),
                                      stroke("pen", "#1030c0", 6, across(300, 40, 250))};
    const PlaceLimits never{0, 0};
    struct Case {
        const char* name;
        QByteArray source;
        bool table;
    };
    const QList<Case> cases{
        {"a cross-reference table", blank, true},
        {"a cross-reference stream", rewritten(blank, Rewrite::packed), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray appended = SketchExport::pdf(c.source, strokes, {});
        ASSERT_TRUE(appended.startsWith(c.source));
        // The update's own section is the furthest place it names.
        const quint64 reach = quint64(lastSectionOf(appended));
        ASSERT_GT(reach, quint64(c.source.size()));
        auto limits = [&](quint64 furthest) {
            return c.table ? PlaceLimits{furthest, PlaceLimits{}.stream} : PlaceLimits{PlaceLimits{}.table, furthest};
        };
        const PlaceLimits otherFormNever =
            c.table ? PlaceLimits{PlaceLimits{}.table, 0} : PlaceLimits{0, PlaceLimits{}.stream};

        EXPECT_TRUE(SketchExport::pdf(c.source, strokes, {}, limits(reach)).startsWith(c.source)) << "just room";
        EXPECT_TRUE(SketchExport::pdf(c.source, strokes, {}, otherFormNever).startsWith(c.source));
        const QByteArray anew = SketchExport::pdf(c.source, strokes, {}, limits(reach - 1));
        EXPECT_FALSE(anew.startsWith(c.source)) << "one byte short";
        EXPECT_TRUE(steady(anew, c.source) == steady(SketchExport::pdf(c.source, strokes, {}, never), c.source))
            << "the whole write";

        const QString path = write(dir, "anew.pdf", anew);
        EXPECT_TRUE(qpdfChecks(path));
        const std::vector<std::vector<Stamp>> pages = stampsOf(anew);
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_EQ(pages[0].size(), 2u);
        EXPECT_EQ(pages[0][0].name.rfind("corbelia-highlights-", 0), 0u);
        EXPECT_EQ(pages[0][1].name.rfind("corbelia-ink-", 0), 0u);
        EXPECT_TRUE(pages[1].empty());
        const QImage page = rendered(path);
        ASSERT_FALSE(page.isNull());
        EXPECT_LT(page.pixelColor(145, 100).blue(), 120) << "the highlighter";
        EXPECT_GT(page.pixelColor(145, 300).blue(), 120) << "the pen";
        EXPECT_EQ(page.pixelColor(145, 200), QColor(Qt::white));
    }
}

// Pages are drawn side by side, each with its notes: each page gets its own
// marks and notes, in page order, whether it is drawn with the others or
// alone (with an eraser), and a page of notes alone too.
TEST(SketchExport, EveryPageOfALongFileGetsItsOwnMarks)
{
    constexpr int pages = 13, lined = 12;
    QList<SketchStroke> strokes;
    for (int i = 0; i < lined; ++i) strokes.append(stroke("pen", "#1030c0", 6, across(30 + 30 * i, 40, 250), i));
    // The first line drawn over and over, so that its page is drawn long
    // after the others: its stamp waits for it all the same.
    for (int k = 0; k < 3000; ++k) strokes.append(stroke("pen", "#1030c0", 6, across(30, 40, 250)));
    SketchStroke eraser = stroke("pen", "#000000", 30, {{200, 0}, {200, 420}}, 5);
    eraser.erase = true;
    strokes.append(eraser);
    const std::set<int> noted = {0, 5, 7, 11, 12};
    QList<SketchNote> notes;
    for (const int page : noted) notes.append(noteAt(page, 30, 380, QStringLiteral("Note %1").arg(page)));
    QTemporaryDir dir;
    const QString path = write(dir, "long.pdf", SketchExport::pdf(blankPDF(pages), strokes, notes));
    EXPECT_TRUE(qpdfChecks(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<std::vector<Stamp>> stamps = stampsOf(file.readAll());
    ASSERT_EQ(stamps.size(), size_t(pages));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), path,
                                              dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    std::set<std::string> names;
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(stamps[size_t(i)].size(), 1u);
        EXPECT_TRUE(names.insert(stamps[size_t(i)][0].name).second) << "a name of its own";
        EXPECT_EQ(stamps[size_t(i)][0].name.rfind("corbelia-ink-", 0), 0u);
        const QImage page(dir.filePath(QStringLiteral("page-%1.png").arg(i + 1, 2, 10, QLatin1Char('0'))));
        ASSERT_FALSE(page.isNull());
        // Its own line, and none of the others'.
        for (int j = 0; j < lined; ++j) {
            const QColor at = page.pixelColor(100, 30 + 30 * j);
            if (j == i) EXPECT_GT(at.blue(), 120) << "the line of page " << i;
            else EXPECT_EQ(at, QColor(Qt::white)) << "the line of page " << j;
        }
        if (i < lined) {
            EXPECT_EQ(page.pixelColor(200, 30 + 30 * i) == QColor(Qt::white), i == 5) << "erased only on page 5";
        }
        // The note's first letter, on its pages only.
        bool inked = false;
        for (int x = 30; x < 60 && !inked; ++x)
            for (int y = 380; y < 400 && !inked; ++y) inked = page.pixelColor(x, y).lightness() < 160;
        EXPECT_EQ(inked, noted.count(i) == 1);
    }
}

TEST(SketchExport, StampsOnlyWhatAPageHas)
{
    SketchStroke eraser = stroke("pen", "#000000", 10, across(100, 40, 250));
    eraser.erase = true;
    const SketchNote note = noteAt(1, 30, 40, QStringLiteral("Check\n\nthis"));
    SketchStroke erased = stroke("marker", "#c00000", 18, across(200, 40, 250), 0);
    SketchStroke eraser2 = stroke("pen", "#000000", 30, {{140, 150}, {140, 250}});
    eraser2.erase = true;
    const QByteArray drawn = SketchExport::pdf(blankPDF(3), {eraser, stroke("highlighter", "#fff01f", 20, across(50, 0, 9), 2)}, {note});
    const std::vector<std::vector<Stamp>> pages = stampsOf(drawn);
    EXPECT_TRUE(pages[0].empty()) << "erasers alone draw nothing";
    ASSERT_EQ(pages[1].size(), 1u);
    EXPECT_EQ(pages[1][0].name.rfind("corbelia-ink-", 0), 0u) << "notes go with the ink";
    ASSERT_EQ(pages[2].size(), 1u);
    EXPECT_EQ(pages[2][0].name.rfind("corbelia-highlights-", 0), 0u);

    // An eraser clears its own stamp's marks, never the page.
    QTemporaryDir dir;
    const QString path = write(dir, "erased.pdf", SketchExport::pdf(blankPDF(1), {erased, eraser2}, {}));
    EXPECT_TRUE(qpdfChecks(path));
    const QImage page = rendered(path);
    EXPECT_GT(page.pixelColor(60, 200).red(), 150);
    EXPECT_LT(page.pixelColor(60, 200).green(), 80);
    EXPECT_EQ(page.pixelColor(140, 200), QColor(Qt::white));

    const QString notes = write(dir, "notes.pdf", drawn);
    const QImage second = rendered(notes, 2);
    int dark = 0;
    for (int y = 40; y < 62; ++y)
        for (int x = 30; x < 90; ++x) dark += qGray(second.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20) << "the note's first line";
    int gap = 0;
    for (int y = 64; y < 80; ++y)
        for (int x = 30; x < 90; ++x) gap += qGray(second.pixel(x, y)) < 128;
    EXPECT_EQ(gap, 0) << "the empty second line";

    for (const QByteArray& bad : {QByteArray(), QByteArray("not a pdf at all"), blankPDF(1).left(60)})
        EXPECT_THROW(
            {
                try {
                    SketchExport::pdf(bad, {eraser}, {});
                } catch (const SketchExport::Failure& failure) {
                    EXPECT_STREQ(failure.what(), "Couldn’t read the file.");
                    throw;
                }
            },
            SketchExport::Failure);
}

// Strokes are outlined before the file is read: marks on pages it lacks are
// left out, and a file that cannot be read fails with outlines in flight.
TEST(SketchExport, MarksOnPagesTheFileLacksAreLeftOut)
{
    QList<SketchStroke> strokes;
    for (int k = 0; k < 200; ++k) strokes.append(stroke("pen", "#1030c0", 6, across(30 + k, 40, 250)));
    strokes.append(stroke("marker", "#c00000", 18, across(100, 40, 250), 1));
    strokes.append(stroke("pen", "#1030c0", 6, across(100, 40, 250), 4));
    strokes.append(stroke("highlighter", "#fff01f", 20, across(100, 40, 250), -1));
    const QList<SketchNote> notes{noteAt(7, 30, 40, QStringLiteral("Gone")),
                                  noteAt(-2, 30, 40, QStringLiteral("Gone"))};
    const std::vector<std::vector<Stamp>> pages = stampsOf(SketchExport::pdf(blankPDF(2), strokes, notes));
    ASSERT_EQ(pages.size(), 2u);
    for (const std::vector<Stamp>& page : pages) {
        ASSERT_EQ(page.size(), 1u);
        EXPECT_EQ(page[0].name.rfind("corbelia-ink-", 0), 0u);
    }
    for (const QByteArray& bad : {QByteArray("not a pdf at all"), blankPDF(2).left(60)})
        EXPECT_THROW(SketchExport::pdf(bad, strokes, notes), SketchExport::Failure);
}

TEST(SketchExport, KnowsItsOwnStamps)
{
    const QRectF page(0, 0, 612, 792);
    struct Case {
        SketchExport::StampFacts facts;
        SketchExport::StampKind kind;
    };
    const QList<Case> cases{
        {{"/Stamp", QRectF(0.4, 0.3, 611.7, 791.6), "corbelia-ink-1", std::nullopt}, SketchExport::StampKind::ink},
        {{"Stamp", page, "corbelia-highlights-2", std::nullopt}, SketchExport::StampKind::highlights},
        {{"/Stamp", QRectF(1, 1, 610, 790), "corbelia-ink-1", std::nullopt}, SketchExport::StampKind::foreign},
        {{"/Stamp", page, "", QStringLiteral("/Draft")}, SketchExport::StampKind::ink},
        {{"/Stamp", page, "someone", QStringLiteral("Draft")}, SketchExport::StampKind::foreign},
        {{"/Stamp", page, "", QStringLiteral("Approved")}, SketchExport::StampKind::foreign},
        {{"/Ink", page, "corbelia-ink-1", std::nullopt}, SketchExport::StampKind::foreign},
    };
    for (const Case& c : cases) EXPECT_EQ(SketchExport::stampKind(c.facts, page), c.kind) << c.facts.name.toStdString();
}

TEST(SketchExport, DownloadNames)
{
    QTemporaryDir dir;
    struct Case {
        const char* title;
        const char* mime;
        const char* name;
    };
    const Case cases[]{
        {"report.pdf", "application/pdf", "report (drawn).pdf"},
        {".notes:draft.jpeg", "image/jpeg", "notes-draft (drawn).jpg"},
        {"   .png", "image/png", "Corbelia (drawn).png"},
        {"a/b.tiff", "image/tiff", "a-b (drawn).png"},
        {"moving.gif", "image/png", "moving (drawn).png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SketchExport::downloadName(QString::fromUtf8(c.title), QString::fromLatin1(c.mime), dir.path()),
                  dir.filePath(QString::fromUtf8(c.name)))
            << c.title;
    write(dir, "report (drawn).pdf", "x");
    EXPECT_EQ(SketchExport::downloadName(QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), dir.path()),
              dir.filePath(QStringLiteral("report (drawn) (1).pdf")));
    write(dir, "report (drawn) (1).pdf", "x");
    EXPECT_EQ(SketchExport::downloadName(QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), dir.path()),
              dir.filePath(QStringLiteral("report (drawn) (2).pdf")));
}

// A white JPEG stored 120 × 60 whose Exif orientation 6 shows it turned a
// quarter: 60 × 120.
QByteArray turnedJpeg()
{
    QImage wide(120, 60, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "jpeg", 95);
    }
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size())).release());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(120);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(60);
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

TEST(SketchExport, ATurnedPhotoComesOutUprightWithOrientationOne)
{
    const QByteArray jpeg = turnedJpeg();
    // A dark stroke near the top of the upright picture.
    const QByteArray drawn = SketchExport::drawIntoPicture(
        jpeg, QStringLiteral("image/jpeg"), {stroke("fineliner", "#000000", 6, across(10, 5, 55))}, {});
    QImage out;
    out.loadFromData(drawn);
    EXPECT_EQ(out.size(), QSize(60, 120));
    EXPECT_LT(qGray(out.pixel(30, 10)), 80);
    EXPECT_GT(qGray(out.pixel(30, 100)), 200);
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(drawn.constData()), long(drawn.size())).release());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
    EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].toLong(), 60);
    EXPECT_EQ(exif["Exif.Photo.PixelYDimension"].toLong(), 120);
}

namespace {

// A TIFF page of `size` in one colour, written by libtiff with `compression`.
void tiffPage(TIFF* tiff, QSize size, QRgb colour, uint16_t compression, int page, int pages)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(8));
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
    std::vector<uint8_t> row(size_t(size.width()) * 3);
    for (int x = 0; x < size.width(); ++x) {
        row[size_t(x) * 3] = uint8_t(qRed(colour));
        row[size_t(x) * 3 + 1] = uint8_t(qGreen(colour));
        row[size_t(x) * 3 + 2] = uint8_t(qBlue(colour));
    }
    for (int y = 0; y < size.height(); ++y) TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    TIFFWriteDirectory(tiff);
}

// Every page's compressed strips, as stored.
std::vector<QByteArray> rawPages(const QString& path)
{
    std::vector<QByteArray> out;
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff) return out;
    do {
        QByteArray page;
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
            QByteArray strip(qsizetype(TIFFRawStripSize(tiff, s)), '\0');
            TIFFReadRawStrip(tiff, s, strip.data(), strip.size());
            page += strip;
        }
        out.push_back(page);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return out;
}

} // namespace

TEST(SketchExport, AMultiPageTIFFKeepsItsLaterPagesAsTheyWere)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("scan.tiff"));
    {
        TIFF* tiff = TIFFOpen(source.toLocal8Bit().constData(), "w");
        ASSERT_TRUE(tiff);
        tiffPage(tiff, QSize(80, 60), qRgb(255, 255, 255), COMPRESSION_LZW, 0, 3);
        tiffPage(tiff, QSize(40, 90), qRgb(0, 120, 255), COMPRESSION_LZW, 1, 3);
        tiffPage(tiff, QSize(30, 30), qRgb(200, 30, 30), COMPRESSION_NONE, 2, 3);
        TIFFClose(tiff);
    }
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray drawn = SketchExport::drawIntoPicture(
        in.readAll(), QStringLiteral("image/tiff"), {stroke("fineliner", "#000000", 6, across(30, 5, 75))}, {});
    const QString out = write(dir, "drawn.tiff", drawn);

    // Read back by Qt's reader: the marks on the first page only.
    QImageReader reader(out);
    ASSERT_EQ(reader.imageCount(), 3);
    const QImage first = reader.read();
    EXPECT_EQ(first.size(), QSize(80, 60));
    EXPECT_LT(qGray(first.pixel(40, 30)), 80) << "the stroke";
    EXPECT_GT(qGray(first.pixel(40, 5)), 200);
    ASSERT_TRUE(reader.jumpToNextImage());
    const QImage second = reader.read();
    EXPECT_EQ(second.size(), QSize(40, 90));
    EXPECT_EQ(second.pixel(20, 45), qRgb(0, 120, 255));
    ASSERT_TRUE(reader.jumpToNextImage());
    EXPECT_EQ(reader.read().pixel(15, 15), qRgb(200, 30, 30));

    // The later pages' compressed bytes are the source's, untouched.
    const std::vector<QByteArray> before = rawPages(source), after = rawPages(out);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_NE(after[0], before[0]);

    // A TIFF of one page stays one page.
    const QByteArray single = SketchExport::drawIntoPicture(
        [&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            first.save(&buffer, "tiff");
            return bytes;
        }(),
        QStringLiteral("image/tiff"), {}, {});
    QBuffer back;
    back.setData(single);
    EXPECT_EQ(QImageReader(&back).imageCount(), 1);
}

namespace {

// What the exiv2 tool reads of a file's Exif: "key value" lines.
QStringList exifLines(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("exiv2"), {QStringLiteral("-PEkv"), QStringLiteral("-g"), QStringLiteral("Exif.Photo."),
                                         QStringLiteral("-g"), QStringLiteral("Exif.GPSInfo."), path});
    EXPECT_TRUE(tool.waitForFinished(60000));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        lines.append(line.simplified());
    return lines;
}

} // namespace

// The first page's Exif facts (kept in their own directory of the file)
// travel with the drawn first page, its pixel sizes the drawn ones; the
// later pages follow as they were.
TEST(SketchExport, AMultiPageTIFFKeepsTheExifOfItsFirstPage)
{
    // In either byte order of the file: the facts' fractions are copied exactly.
    for (const char* mode : {"wl", "wb"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("scan.tiff"));
        {
            TIFF* tiff = TIFFOpen(source.toLocal8Bit().constData(), mode);
            ASSERT_TRUE(tiff);
            tiffPage(tiff, QSize(80, 60), qRgb(255, 255, 255), COMPRESSION_LZW, 0, 2);
            tiffPage(tiff, QSize(40, 90), qRgb(0, 120, 255), COMPRESSION_LZW, 1, 2);
            TIFFClose(tiff);
        }
        // The facts as a camera's tool writes them.
        QStringList sets;
        for (const char* set : {"set Exif.Photo.DateTimeOriginal 2024:05:06 07:08:09",
                                "set Exif.Photo.UserComment charset=Ascii From page one",
                                "set Exif.Photo.ExposureTime 1/250", "set Exif.Photo.PixelXDimension 999",
                                "set Exif.GPSInfo.GPSLatitudeRef N", "set Exif.GPSInfo.GPSLatitude 52/1 31/1 1234/100"})
            sets << QStringLiteral("-M") << QString::fromLatin1(set);
        QProcess exiv2;
        exiv2.start(QStringLiteral("exiv2"), sets << source);
        ASSERT_TRUE(exiv2.waitForFinished(60000));
        ASSERT_EQ(exiv2.exitCode(), 0) << exiv2.readAllStandardError().toStdString();
        ASSERT_TRUE(exifLines(source).contains(QStringLiteral("Exif.Photo.PixelXDimension 999")));

        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray drawn = SketchExport::drawIntoPicture(
            in.readAll(), QStringLiteral("image/tiff"), {stroke("fineliner", "#000000", 6, across(30, 5, 75))}, {});
        const QString out = write(dir, "drawn.tiff", drawn);

        const QStringList exif = exifLines(out);
        for (const char* line : {"Exif.Photo.DateTimeOriginal 2024:05:06 07:08:09",
                                 "Exif.Photo.UserComment charset=Ascii From page one", "Exif.Photo.ExposureTime 1/250",
                                 "Exif.Photo.PixelXDimension 80", "Exif.GPSInfo.GPSLatitudeRef N",
                                 "Exif.GPSInfo.GPSLatitude 52/1 31/1 1234/100"})
            EXPECT_TRUE(exif.contains(QString::fromLatin1(line))) << line << " in\n" << exif.join(u'\n').toStdString();
        // Kept where a reader looks for it: the first page's own Exif directory.
        TIFF* tiff = TIFFOpen(out.toLocal8Bit().constData(), "r");
        ASSERT_TRUE(tiff);
        toff_t exifAt = 0;
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exifAt));
        if (exifAt && TIFFReadEXIFDirectory(tiff, exifAt)) {
            const char* taken = nullptr;
            EXPECT_TRUE(TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &taken));
            EXPECT_STREQ(taken, "2024:05:06 07:08:09");
        }
        TIFFClose(tiff);

        QImageReader reader(out);
        ASSERT_EQ(reader.imageCount(), 2);
        EXPECT_LT(qGray(reader.read().pixel(40, 30)), 80) << "the stroke";
        const std::vector<QByteArray> before = rawPages(source), after = rawPages(out);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[1], before[1]);
    }
}

TEST(SketchExport, SixteenBitPicturesKeepTheirDepth)
{
    struct Case {
        const char* mime;
        const char* format;
    };
    for (const Case& c : {Case{"image/png", "png"}, Case{"image/tiff", "tiff"}}) {
        SCOPED_TRACE(c.format);
        QImage deep(60, 40, QImage::Format_RGBX64);
        deep.fill(QColor::fromRgba64(0x1234, 0x5678, 0x9abc));
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(deep.save(&buffer, c.format));
        }
        ASSERT_EQ(QImage::fromData(bytes).depth(), 64) << "the source has 16 bits a channel";
        const QByteArray drawn = SketchExport::drawIntoPicture(bytes, QString::fromLatin1(c.mime),
                                                               {stroke("fineliner", "#000000", 6, across(20, 5, 55))}, {});
        const QImage out = QImage::fromData(drawn);
        EXPECT_EQ(out.depth(), 64);
        EXPECT_EQ(out.pixelColor(30, 35).rgba64().red(), 0x1234) << "values finer than 8 bits come through";
        EXPECT_EQ(out.pixelColor(30, 35).rgba64().blue(), 0x9abc);
        EXPECT_LT(qGray(out.pixel(30, 20)), 80) << "the stroke is drawn";
    }
}

namespace {

// The Exif facts of a picture of any type, HEIF included.
Exiv2::ExifData exifIn(const QByteArray& bytes)
{
    Exiv2::ExifData exif;
    if (HeifPicture::looksLikeHeif(bytes)) {
        const QByteArray block = HeifPicture::exif(bytes);
        if (!block.isEmpty())
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()), uint32_t(block.size()));
        return exif;
    }
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size())).release());
    image->readMetadata();
    return image->exifData();
}

QByteArray exifBlock(uint16_t orientation)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = orientation;
    exif["Exif.Photo.PixelXDimension"] = uint32_t(64);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(32);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// A 64 × 32 picture whose red rises by one 10-bit step a column: at 8 bits
// its 64 columns would fall into 16 levels.
QImage fineRamp()
{
    QImage ramp(64, 32, QImage::Format_RGBX64);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x) ramp.setPixelColor(x, y, QColor::fromRgba64(0x4000 + 64 * x, 0x8000, 0x8000));
    return ramp;
}

int redLevels(const QImage& picture, int y)
{
    QSet<int> levels;
    for (int x = 0; x < picture.width(); ++x) levels.insert(picture.pixelColor(x, y).rgba64().red() >> 6);
    return int(levels.size());
}

} // namespace

// A HEIC of 10 bits a channel is written back at 10, and the Exif facts of
// any picture reach what it is written as, HEIC or not.
TEST(SketchExport, ADeepHEICKeepsItsDepthAndExifCrossesTypes)
{
    if (!HeifPicture::canEncode()) GTEST_SKIP() << "libheif has no HEVC encoder here";
    const QByteArray deep = HeifPicture::encode(fineRamp(), 92, exifBlock(1), 10);
    ASSERT_FALSE(deep.isEmpty());
    ASSERT_EQ(HeifPicture::bitDepth(deep), 10);
    ASSERT_GT(redLevels(HeifPicture::decode(deep, true), 28), 40) << "the source holds more than 8 bits";

    const QList<SketchStroke> mark{stroke("fineliner", "#000000", 4, across(6, 4, 60))};
    const QByteArray drawn = SketchExport::drawIntoPicture(deep, QStringLiteral("image/heic"), mark, {});
    ASSERT_TRUE(HeifPicture::looksLikeHeif(drawn));
    EXPECT_EQ(HeifPicture::bitDepth(drawn), 10);
    const QImage back = HeifPicture::decode(drawn, true);
    EXPECT_GT(redLevels(back, 28), 40) << "values finer than 8 bits come through";
    EXPECT_LT(qGray(back.pixel(30, 6)), 90) << "the stroke is drawn";
    EXPECT_FALSE(back.hasAlphaChannel()) << "a picture without alpha gains none";

    struct Case {
        const char* name;
        QByteArray source;
        const char* mime;
        bool heif;     // what comes out
        QSize size;    // the Exif pixel sizes it carries
    };
    const QList<Case> cases{
        {"10-bit HEIC", deep, "image/heic", true, {64, 32}},
        // A photo named .heic that holds a JPEG, as some exports are.
        {"JPEG taken for a HEIC", turnedJpeg(), "image/heic", true, {60, 120}},
        // A type that cannot be written comes out as a PNG, facts and all.
        {"HEIC written as a PNG", HeifPicture::encode(fineRamp(), 92, exifBlock(1)), "image/x-unknown", false, {64, 32}},
    };
    for (const Case& c : cases) {
        const QByteArray out = SketchExport::drawIntoPicture(c.source, QString::fromLatin1(c.mime), mark, {});
        EXPECT_EQ(HeifPicture::looksLikeHeif(out), c.heif) << c.name;
        Exiv2::ExifData exif = exifIn(out);
        ASSERT_FALSE(exif.empty()) << c.name << ": the Exif facts are lost";
        EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1) << c.name;
        EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].toLong(), c.size.width()) << c.name;
        EXPECT_EQ(exif["Exif.Photo.PixelYDimension"].toLong(), c.size.height()) << c.name;
    }
}
