/*
 * Derives sizes, line heights, spacing, indents, fonts and colours from a block kind and a page's
 * look, and remembers which look belongs to which document. metrics() is the base: lineHeight()
 * and font() both read it, so a size changed there moves the text and its line together. The
 * shared state is a map of looks, which has no lock, and a cache of serif fonts, which has one. A
 * document needs registerLook() before look() returns anything but the default.
 */
#include "pages/document/PageStyle.h"

#include "interface/Fonts.h"
#include "interface/FontsAhead.h"
#include "pages/document/PageKeys.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QTextDocument>
#include <QTextFormat>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

bool isHeading456(Block b) {
    return b == Block::h4 || b == Block::h5 || b == Block::h6;
}

// QColor ignores the alpha bits of a QRgb, so the opacity is set in a step of its own and `rgb` is
// a plain 0xRRGGBB.
QColor hex(unsigned rgb, double alpha = 1) {
    QColor c(QRgb(0xFF000000u | rgb));
    c.setAlphaF(float(alpha));
    return c;
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

// The address serves only as a key. An entry has to go with its document, or a later document at
// the same address would take over its look.
QHash<const QTextDocument*, PageStyle::Look>& looks() {
    static QHash<const QTextDocument*, PageStyle::Look> map;
    return map;
}

} // namespace

// Notes are tested first, so a notes page stays at 13 even with the mono family or small text.
double PageStyle::bodySize(const Look& look) {
    if (look.notes) return 13;
    if (look.family == PageSettings::Font::mono || look.small) return 14;
    return 15;
}

// Sizes here already include textScale: 28.6 is 26 x 1.1, and a standard page's body is 15 x 1.1 =
// 16.5. h1 to h3 and code blocks keep their size whatever the look.
PageStyle::Metrics PageStyle::metrics(Block block, const Look& look) {
    const double body = bodySize(look) * textScale;
    const double multiple = look.notes ? 1.55 : 1.7;
    switch (block) {
    case Block::h1:
        return {28.6, 1.25, AppKitWeight::semibold, -0.02};
    case Block::h2:
        return {22, 1.3, AppKitWeight::semibold, -0.01};
    case Block::h3:
        return {17.6, 1.4, AppKitWeight::semibold, 0};
    case Block::h4:
    case Block::h5:
    case Block::h6:
        return {body, multiple, AppKitWeight::semibold, 0};
    case Block::code:
        return {14.3, 1.65, AppKitWeight::regular, 0};
    case Block::hr:
        return {body, 5.0 / 3.0, AppKitWeight::regular, 0};
    default:
        return {body, multiple, AppKitWeight::regular, 0};
    }
}

// Body text gives 16.5 x 1.7 = 28.05, so 28; in notes 14.3 x 1.55 = 22.165 gives 22.
// paragraphSpacing() makes up a to-do's shortfall from 28.05, which is 6.05 in notes.
double PageStyle::lineHeight(Block block, const Look& look) {
    const Metrics m = metrics(block, look);
    return std::round(m.size * m.lineHeightMultiple);
}

// Pads add up between neighbours, but paragraphSpacing() takes the previous block's marginAfter
// off this marginBefore, so the larger margin wins. A code block below an h1 gets 15.4 + (8.8 -
// 4.4) before it, on top of the h1's own 4.4.
PageStyle::Spacing PageStyle::spacing(Block block, std::optional<Block> previous, std::optional<Block> next,
                                      const Look& look) {
    switch (block) {
    case Block::p:
        return {look.notes ? 0.0 : 3.3, look.notes ? 0.0 : 3.3, 0, 0};
    case Block::raw:
        return {3.3, 3.3, 0, 0};
    case Block::h1:
        return {0, 0, 30.8, 4.4};
    case Block::h2:
        return {0, 0, 26.4, 2.2};
    case Block::h3:
        return {0, 0, 17.6, 0};
    case Block::ul:
    case Block::ol:
    case Block::todo:
    case Block::done:
        return {1.1, 1.1, 0, 0};
    case Block::quote: {
        // Adjoining quotes leave no gap: of three in a row the first gets 6.6 and 0, the middle 0
        // and 0, the last 0 and 6.6. A missing neighbour counts as another kind.
        const double before = previous == Block::quote ? 0 : 6.6;
        const double after = !next ? 6.6 : (*next == Block::quote ? 0 : 6.6);
        return {0, 0, before, after};
    }
    case Block::code:
        return {15.4, 15.4, 8.8, 8.8};
    case Block::hr:
        return {0, 0, 0, 0};
    default:
        break;
    }
    if (isHeading456(block)) return {0, 0, 13.2, 0};
    return {};
}

PageStyle::Spacing PageStyle::spacing(Block block, const Look& look) {
    return spacing(block, std::nullopt, std::nullopt, look);
}

// The kind's own step comes on top of the depth: a list item at depth 2 gets 2 x 26.4 + 26.4 =
// 79.2. A negative depth counts as 0.
double PageStyle::indent(Block block, qint64 depth) {
    double i = double(std::max<qint64>(depth, 0)) * 26.4;
    if (isList(block))
        i += 26.4;
    else if (block == Block::quote)
        i += quoteIndent;
    else if (block == Block::code)
        i += 15.4;
    return i;
}

QFont PageStyle::font(Block block, bool bold, bool italic, bool code, const Look& look) {
    const Metrics m = metrics(block, look);
    const double s = m.size / textScale;
    const double w = bold ? AppKitWeight::semibold : m.weight;
    // Code is settled before the look, so it has the same face on notes and serif pages, and
    // italic is dropped. Inline code in 15 point text comes to 12.9. It does not take a heading's
    // weight: only `bold` makes it semibold.
    if (code || block == Block::code) {
        const double size = block == Block::code ? s : s * 0.86;
        return systemFont(size, bold ? AppKitWeight::semibold : AppKitWeight::regular, textScale, false,
                          true);
    }
    // notesFont() takes the scaled size as it is; the calls below take `s`, because textScale is
    // applied again on their way to the font.
    if (look.notes) return notesFont(italic, m.size, w);
    switch (look.family) {
    case PageSettings::Font::serif:
        return serifFont(s, w >= AppKitWeight::semibold, italic);
    case PageSettings::Font::mono:
        return systemFont(s, w, textScale, italic, true);
    case PageSettings::Font::standard:
        break;
    }
    return systemFont(s, w, textScale, italic, false);
}

QFont PageStyle::serifFont(double size, bool bold, bool italic) {
    static QMutex lock;
    static QHash<QString, QFont> cache;
    const QString key = QString::number(size) + u'-' + QLatin1String(bold ? "true" : "false") + u'-' +
                        QLatin1String(italic ? "true" : "false");
    {
        // The lock is not held while a font is built. Two threads that miss the same key both
        // build it, and the later insert replaces an equal entry.
        QMutexLocker locker(&lock);
        auto it = cache.constFind(key);
        if (it != cache.constEnd()) return *it;
    }
    QFont f;
    if (std::optional<QFont> named = namedFont(displaySerifFamily(), size * textScale)) {
        f = *named;
        // The face has no light style; asked for light, the font system
        // gives its regular.
        f.setWeight(bold ? QFont::Bold : QFont::Light);
        f.setItalic(italic);
    } else {
        f = systemFont(size, bold ? AppKitWeight::semibold : AppKitWeight::regular, textScale, italic, false);
    }
    QMutexLocker locker(&lock);
    cache.insert(key, f);
    return f;
}

QFont PageStyle::notesFont(bool italic, double size, double weight) {
    QFont f = interFont(size, cssWeight(weight));
    f.setItalic(italic);
    return f;
}

std::optional<QFont> PageStyle::namedFont(const QString& family, double size) {
    // QFont accepts an unknown family and quietly substitutes another face, so the check comes
    // first and leaves the fallback to the caller.
    if (family.isEmpty() || !FontsAhead::hasFamily(family)) return std::nullopt;
    QFont f(family);
    f.setPointSizeF(fontPoints(size));
    return f;
}

void PageStyle::setTracking(QTextCharFormat& format, double points) {
    // Qt's shaper leaves ligatures out of any run that carries a letter
    // spacing, so a run with no tracking carries the spacing of 100 %, which
    // adds nothing.
    if (points != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(points);
    } else {
        format.setFontLetterSpacingType(QFont::PercentageSpacing);
        format.setFontLetterSpacing(100);
    }
}

const QFont& PageStyle::attachmentFont() {
    static const QFont f = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(fontPoints(1));
        return font;
    }();
    return f;
}

QString PageStyle::listMarker(qint64 number, qint64 depth) {
    // % keeps the sign in C++; adding 3 and reducing again brings a negative depth into 0 to 2, so
    // -1 becomes 2.
    switch (((depth % 3) + 3) % 3) {
    case 1: {
        qint64 n = std::max<qint64>(number, 1);
        QString out;
        while (n > 0) {
            // Letters have no zero digit, so one is taken off before each division: 26 gives "z",
            // 27 "aa" and 28 "ab".
            --n;
            out.prepend(QChar(u'a' + int(n % 26)));
            n /= 26;
        }
        return out;
    }
    case 2: {
        static const std::pair<int, const char*> pairs[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        // 0 is written as "i" and anything above 3999 as 3999. The pairs must stay in falling
        // order, since each is used up before the next: 14 takes "x", then "iv".
        qint64 n = std::clamp<qint64>(number, 1, 3999);
        QString out;
        for (const auto& [value, letters] : pairs) {
            while (n >= value) {
                out += QLatin1String(letters);
                n -= value;
            }
        }
        return out;
    }
    default:
        return QString::number(number);
    }
}

const PageStyle::Palette& PageStyle::standardPalette() {
    // Values are matched to Palette's fields by position alone. They are all QColor, so a field
    // added or moved in the struct shifts the later colours without a compile error; both palettes
    // have to follow its order.
    static const Palette p{hex(0x1C1C1E), hex(0x48484A), hex(0x6E6E73), hex(0xB0B0B5), hex(0x0071E3),
                           hex(0xF2F2F7), black(0.07),   black(0.12),   hex(0xF4F4F7), black(0.06),
                           hex(0xF4F4F7), black(0.06),   white(1),      black(0.08),   black(0.07),
                           hex(0x1C1C1E), white(1),      hex(0x7444B4), hex(0x1D7D3E), hex(0x6E6C66),
                           hex(0xB95115), hex(0x1762B6)};
    return p;
}

const PageStyle::Palette& PageStyle::glassPalette() {
    static const Palette p{white(0.95),   white(0.8),    white(0.56),   white(0.4),    hex(0x0071E3),
                           white(0.12),   white(0.1),    white(0.16),   white(0.05),   white(0.08),
                           white(0.05),   white(0.08),   white(0.04),   white(0.09),   white(0.08),
                           white(0.95),   hex(0x1C1C1E), hex(0xBE9DF7), hex(0x7CCD8E), hex(0x7C7A74),
                           hex(0xF6AB6B), hex(0x80BDFB)};
    return p;
}

const PageStyle::Palette& PageStyle::palette(const Look& look) {
    return look.glass ? glassPalette() : standardPalette();
}

void PageStyle::registerLook(const Look& look, const QTextDocument* document) {
    if (!document) return;
    auto& map = looks();
    // Connected on the first registration only, so changing a document's look does not pile up
    // handlers. The handler uses the pointer just as a key, as the document is already being
    // destroyed.
    if (!map.contains(document))
        QObject::connect(document, &QObject::destroyed, [document] { looks().remove(document); });
    map.insert(document, look);
}

PageStyle::Look PageStyle::look(const QTextDocument* document) {
    return looks().value(document, Look{});
}

} // namespace corbelia
