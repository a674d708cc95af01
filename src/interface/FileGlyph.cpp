/*
 * Turns a file's MIME type and name into a picture and a word for its kind. The choice is made in
 * fileGlyph, and both the painter and fileKindWord start from it, so picture and word come from
 * the same decision. A lettered choice is drawn here as a folded page, with measures scaled from
 * the asked size and a font cached per thread; other choices and links go to Symbols::draw.
 */
#include "interface/FileGlyph.h"

#include <QHash>

#include "interface/Fonts.h"
#include "platform/MimeTypes.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <cmath>
#include <map>

namespace corbelia {

// The first test that matches wins, so narrow tests have to stay above broad ones. For example,
// text/csv must be met before the general text/ prefix, or a table would get the curly braces of
// code.
FileGlyphChoice fileGlyph(const QString& mime, const QString& name)
{
    // The comparisons below are case-sensitive and written in lower case, so the type is lowered
    // once here.
    const QString m = mimeType(name, mime).toLower();
    // Both patterns are unanchored and match anywhere in the type: application/x-zip-compressed
    // counts as an archive through its "zip".
    static const QRegularExpression archive(QStringLiteral("zip|x-7z|rar|gzip|x-tar"));
    static const QRegularExpression code(QStringLiteral("json|xml|javascript|typescript|yaml|toml"));
    // Without a colour the choice stays untinted, and paintFileGlyph falls back to its caller's
    // tint.
    auto symbol = [](const char* s, std::optional<QColor> c = std::nullopt) {
        return FileGlyphChoice{QString::fromLatin1(s), c, false};
    };
    // A lettered choice carries a colour in every case; paintFileGlyph relies on that when it
    // reads the optional without a test.
    auto letter = [](const char* s, uint32_t hex) {
        return FileGlyphChoice{QString::fromLatin1(s), colorFromHex(hex), true};
    };
    if (m.startsWith(QLatin1String("image/"))) return symbol("photo");
    if (m.startsWith(QLatin1String("video/"))) return symbol("film");
    if (m.startsWith(QLatin1String("audio/"))) return symbol("waveform");
    if (m == QLatin1String("application/pdf")) return letter("PDF", 0xE0362C);
    if (archive.match(m).hasMatch()) return symbol("archivebox");
    if (m == QLatin1String("text/csv") || m == QLatin1String("text/tab-separated-values"))
        return symbol("tablecells", colorFromHex(0x1F8A4C));
    // "spreadsheet" catches both the OpenXML and the OpenDocument types, while the prefix also
    // takes longer Excel types such as the macro-enabled ones.
    if (m.contains(QLatin1String("spreadsheet")) || m.startsWith(QLatin1String("application/vnd.ms-excel")))
        return letter("X", 0x1F8A4C);
    if (m.contains(QLatin1String("presentation")) || m.startsWith(QLatin1String("application/vnd.ms-powerpoint")))
        return letter("P", 0xD2552A);
    if (m.contains(QLatin1String("wordprocessingml")) || m == QLatin1String("application/msword") ||
        m.startsWith(QLatin1String("application/vnd.ms-word")) || m == QLatin1String("application/rtf") ||
        m.contains(QLatin1String("opendocument.text")))
        return letter("W", 0x2B6FD6);
    if (m == QLatin1String("text/markdown")) return symbol("doc.plaintext");
    if (m == QLatin1String("text/plain")) return symbol("text.page");
    if (m.startsWith(QLatin1String("text/"))) return symbol("curlybraces");
    // Has to come after the office tests: the OpenXML types contain "openxmlformats", so the "xml"
    // in this pattern would turn a Word file into code. In the same way image/svg+xml is already a
    // photo by now.
    if (code.match(m).hasMatch()) return symbol("curlybraces");
    return symbol("document");
}

// Measures are fractions of the page size. At size 128 a single letter gets a 54 font with no
// tracking and moves down 17.92; a longer text such as PDF gets a 34 font, tracking of -0.5 and a
// shift of 15.36.
LetterMetrics letteredDocMetrics(const QString& letter, double size)
{
    if (letter.size() <= 1) return {size * 54 / 128, 0, size * 0.14};
    return {size * 34 / 128, size * -0.5 / 128, size * 0.12};
}

namespace {

// Kept per thread, as the fonts it is made from: a font spaced anew would
// find and load its face again each time it draws.
QFont letterFont(const LetterMetrics& lm)
{
    thread_local std::map<std::pair<double, double>, QFont> made;
    const auto key = std::make_pair(lm.fontSize, lm.tracking);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    // The whole map is dropped rather than its oldest entry, so it holds at most 257 fonts.
    // Callers got their fonts by value, so clearing takes nothing away from them.
    if (made.size() > 256) made.clear(); // sizes that follow a zoom pass by
    QFont f = interFont(lm.fontSize, 800);
    f.setLetterSpacing(QFont::AbsoluteSpacing, lm.tracking);
    return made.emplace(key, f).first->second;
}

} // namespace

void paintLetteredDoc(QPainter& painter, const QRectF& box, const QString& letter, const QColor& color, double size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is centred on the box but sized by `size` alone, so a box smaller than that does
    // not shrink or clip the page.
    const QRectF frame(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    // The page: a sheet with its top right corner folded, as the filled
    // document symbol draws it, stretched to the frame.
    const double w = size * 0.76, h = size * 0.94, fold = size * 0.26, r = size * 0.09;
    // At size 100 the page is 76 by 94, with a fold of 26 and corner radius of 9, centred in the
    // frame.
    const QRectF page(frame.center() - QPointF(w / 2, h / 2), QSizeF(w, h));
    QPainterPath sheet;
    // The outline runs clockwise from just after the top left corner. The line from right - fold
    // to top + fold cuts off the folded corner; the other three are rounded by curves whose
    // control point is the corner itself.
    sheet.moveTo(page.left() + r, page.top());
    sheet.lineTo(page.right() - fold, page.top());
    sheet.lineTo(page.right(), page.top() + fold);
    sheet.lineTo(page.right(), page.bottom() - r);
    sheet.quadTo(page.right(), page.bottom(), page.right() - r, page.bottom());
    sheet.lineTo(page.left() + r, page.bottom());
    sheet.quadTo(page.left(), page.bottom(), page.left(), page.bottom() - r);
    sheet.lineTo(page.left(), page.top() + r);
    sheet.quadTo(page.left(), page.top(), page.left() + r, page.top());
    painter.fillPath(sheet, color);
    // The flap fills the triangle inside the cut, closing along the same diagonal. It is painted
    // after the sheet because its translucent white lightens the colour beneath.
    QPainterPath corner;
    corner.moveTo(page.right() - fold, page.top());
    corner.lineTo(page.right() - fold, page.top() + fold * 0.75);
    corner.quadTo(page.right() - fold, page.top() + fold, page.right() - fold * 0.75, page.top() + fold);
    corner.lineTo(page.right(), page.top() + fold);
    corner.closeSubpath();
    painter.fillPath(corner, QColor::fromRgbF(1, 1, 1, 0.35f));

    const LetterMetrics lm = letteredDocMetrics(letter, size);
    painter.setFont(letterFont(lm));
    painter.setPen(Qt::white);
    // Centring happens in the moved frame, so a positive shift lowers the text by that amount
    // whatever the font's height.
    painter.drawText(frame.translated(0, lm.shift), Qt::AlignCenter, letter);
    painter.restore();
}

void paintFileGlyph(QPainter& painter, const QRectF& box, const QString& mime, const QString& title, double size,
                    const QColor& tint, bool isLink)
{
    // Links are settled before the type is looked at, so neither `mime` nor `title` affects their
    // picture.
    if (isLink) {
        Symbols::draw(painter, box, QStringLiteral("globe"), tint, size * 0.82);
        return;
    }
    const FileGlyphChoice c = fileGlyph(mime, title);
    if (c.lettered)
        paintLetteredDoc(painter, box, c.text, *c.color, size);
    else
        Symbols::draw(painter, box, c.text, c.color.value_or(tint), size * 0.82);
}

QString fileKindWord(const QString& mime, const QString& name)
{
    const FileGlyphChoice glyph = fileGlyph(mime, name);
    if (glyph.lettered) {
        if (glyph.text == u"PDF") return QStringLiteral("PDF");
        if (glyph.text == u"W") return QStringLiteral("Document");
        if (glyph.text == u"X") return QStringLiteral("Spreadsheet");
        // P is the one letter left at this point. A new letter in fileGlyph needs its own test
        // above, or it will be called a presentation.
        return QStringLiteral("Presentation");
    }
    static const QHash<QString, QString> words = {
        {QStringLiteral("photo"), QStringLiteral("Image")},        {QStringLiteral("film"), QStringLiteral("Video")},
        {QStringLiteral("waveform"), QStringLiteral("Audio")},     {QStringLiteral("archivebox"), QStringLiteral("Archive")},
        {QStringLiteral("tablecells"), QStringLiteral("Spreadsheet")}, {QStringLiteral("doc.plaintext"), QStringLiteral("Markdown")},
        {QStringLiteral("text.page"), QStringLiteral("Text")},     {QStringLiteral("curlybraces"), QStringLiteral("Code")},
    };
    // The plain "document" symbol is not in the table and so becomes "File", as would a new symbol
    // until it gets an entry.
    return words.value(glyph.text, QStringLiteral("File"));
}

} // namespace corbelia
