/*
 * Resolves a typeface name to a font the machine can draw. font() asks face() for a family and
 * style, face() calls resolve() on a cache miss, and resolve() tries the name itself and then its
 * substitutes; font() then picks a bold or italic style and sets the size. Both steps keep their
 * answers in process-wide caches from which nothing is removed. symbolText() stands apart and only
 * maps characters.
 */
#include "office/slides/DeckFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace corbelia {

namespace {

// Taken in this order only: resolution, then cache.
QMutex resolveLock;
// Held only for lookups and inserts, never during a font database query, so a caller with a cached
// answer does not wait while another thread resolves a name.
QMutex cacheLock;
// The reference is to shared data: hold cacheLock for as long as it or an iterator into it is in
// use. Callers copy the value out before the lock goes.
QHash<QString, QFont>& fontCache()
{
    static QHash<QString, QFont> cache;
    return cache;
}
QHash<QString, DeckFonts::Face>& faceCache()
{
    static QHash<QString, DeckFonts::Face> cache;
    return cache;
}

// Where nothing else fits: the metric-compatible stand-in for Arial and
// Helvetica.
const QString lastResort = QStringLiteral("Liberation Sans");

bool startsWithAny(const QString& s, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (s.startsWith(QLatin1String(p)))
            return true;
    return false;
}

// Writes a number with the fewest digits that read back as the same double, so equal sizes give
// equal key text: 12 needs two digits and becomes "12.0", while 10 is already exact as "1e+01".
// Seventeen digits are enough for any finite double; NaN equals nothing and keeps the initial
// text.
QString shortest(double v)
{
    QString text = QString::number(v, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(v, 'g', precision);
        if (candidate.toDouble() == v) {
            text = candidate;
            break;
        }
    }
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// The name goes in as spelled, so "Calibri" and "calibri" have separate entries here but share one
// in face().
QString DeckFonts::fontKey(const QString& name, double size, bool bold, bool italic)
{
    return name + QLatin1Char('|') + shortest(size) + QLatin1Char('|') + (bold ? "true" : "false")
        + QLatin1Char('|') + (italic ? "true" : "false");
}

QFont DeckFonts::font(const QString& name, double size, bool bold, bool italic)
{
    const QString key = fontKey(name, size, bold, italic);
    {
        QMutexLocker lock(&cacheLock);
        const auto it = fontCache().constFind(key);
        if (it != fontCache().constEnd())
            return *it;
    }
    const Face f = face(name);
    // Only styles the family really has: no synthetic bold or slant.
    QString style = f.style;
    if (bold || italic) {
        const QStringList styles = QFontDatabase::styles(f.family);
        // Both flags must match, so a bold request does not land on a bold italic style; DemiBold
        // and heavier count as bold.
        auto find = [&](bool wantBold, bool wantItalic) -> std::optional<QString> {
            for (const QString& s : styles) {
                const bool isBold = QFontDatabase::weight(f.family, s) >= QFont::DemiBold;
                const bool isItalic = QFontDatabase::italic(f.family, s);
                if (isBold == wantBold && isItalic == wantItalic)
                    return s;
            }
            return std::nullopt;
        };
        std::optional<QString> styled = find(bold, italic);
        // A missing bold italic falls back to upright bold. When nothing fits, the style from
        // face() stays.
        if (!styled && bold && italic)
            styled = find(true, false);
        if (styled)
            style = *styled;
    }
    // The 12 is only a starting value, because this call takes whole points; the next line sets
    // the real size, with 1 in place of a size that is not positive.
    QFont result = style.isEmpty() ? QFont(f.family) : QFontDatabase::font(f.family, style, 12);
    result.setPointSizeF(size > 0 ? size : 1);
    if (style.isEmpty()) {
        result.setBold(false);
        result.setItalic(false);
    }
    QMutexLocker lock(&cacheLock);
    fontCache().insert(key, result);
    return result;
}

DeckFonts::Face DeckFonts::face(const QString& name)
{
    const QString key = name.toLower();
    {
        QMutexLocker lock(&cacheLock);
        const auto it = faceCache().constFind(key);
        if (it != faceCache().constEnd())
            return *it;
    }
    // One name is resolved at a time. The cache is checked again under this lock because another
    // thread may have stored the same name while this one waited.
    QMutexLocker resolving(&resolveLock);
    {
        QMutexLocker lock(&cacheLock);
        const auto it = faceCache().constFind(key);
        if (it != faceCache().constEnd())
            return *it;
    }
    const Face resolved = resolve(name);
    QMutexLocker lock(&cacheLock);
    faceCache().insert(key, resolved);
    return resolved;
}

// An installed family wins over a single face of that name, and either wins over a substitute. The
// last resort is returned without a check that it is installed, so a family comes back even for an
// empty name.
DeckFonts::Face DeckFonts::resolve(const QString& name)
{
    if (auto f = installedFamily(name))
        return *f;
    if (auto f = namedFace(name))
        return *f;
    for (const QString& candidate : substitutes(name)) {
        if (auto f = installedFamily(candidate))
            return *f;
        if (auto f = namedFace(candidate))
            return *f;
    }
    return Face{lastResort, {}};
}

std::optional<DeckFonts::Face> DeckFonts::installedFamily(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // Only real families: fontconfig's aliases ("Arial" served by another
    // family) do not count, so that the table below picks the stand-in.
    for (const QString& family : QFontDatabase::families())
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return Face{family, {}};
    return std::nullopt;
}

std::optional<DeckFonts::Face> DeckFonts::namedFace(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // A full name is the family and the style ("Liberation Sans Bold"); a
    // PostScript name the same without blanks, joined by "-" ("LiberationSans-Bold").
    for (const QString& family : QFontDatabase::families()) {
        // A cheap filter before the styles are listed. The spellings compared below begin with the
        // family name, with or without its blanks, so no match is lost.
        if (!name.startsWith(family, Qt::CaseInsensitive)
            && !name.startsWith(QString(family).remove(QLatin1Char(' ')), Qt::CaseInsensitive))
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            const QString full = family + QLatin1Char(' ') + style;
            const QString postscript = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('-') + QString(style).remove(QLatin1Char(' '));
            if (full.compare(name, Qt::CaseInsensitive) == 0 || postscript.compare(name, Qt::CaseInsensitive) == 0)
                return Face{family, style};
        }
    }
    return std::nullopt;
}

// The first matching branch decides, and one prefix covers a range of names: "Cambria Math" gives
// Caladea, then Liberation Serif.
QStringList DeckFonts::substitutes(const QString& name)
{
    const QString n = name.toLower();
    if (n.contains(QLatin1String("light")) && startsWithAny(n, {"calibri", "aptos", "segoe"}))
        return {QStringLiteral("Carlito"), lastResort};
    // "segoe ui" is spelled out here so that "segoe print" and "segoe script" get past to their
    // own branch.
    if (startsWithAny(n, {"calibri", "aptos", "segoe ui", "carlito", "candara", "corbel", "tw cen", "gill sans mt",
                          "open sans", "roboto", "lato", "source sans", "noto sans", "tenorite", "grandview"}))
        return {QStringLiteral("Carlito"), lastResort};
    if (startsWithAny(n, {"cambria", "constantia", "caladea", "book antiqua", "palatino", "garamond",
                          "century schoolbook", "bookman", "noto serif"}))
        return {QStringLiteral("Caladea"), QStringLiteral("Liberation Serif")};
    if (startsWithAny(n, {"consolas", "lucida console", "courier"}) || n.contains(QLatin1String("mono")))
        return {QStringLiteral("Liberation Mono"), QStringLiteral("JetBrains Mono")};
    if (startsWithAny(n, {"century gothic", "futura", "avenir", "montserrat", "poppins"}))
        return {QStringLiteral("Inter"), lastResort};
    if (startsWithAny(n, {"franklin gothic", "trade gothic"}))
        return {QStringLiteral("Liberation Sans Narrow"), lastResort};
    if (startsWithAny(n, {"segoe print", "segoe script", "ink free"}))
        return {lastResort}; // no handwriting face is installed
    if (startsWithAny(n, {"arial", "helvetica", "liberation sans", "arimo"}))
        return {lastResort};
    if (startsWithAny(n, {"times", "liberation serif", "tinos"}))
        return {QStringLiteral("Liberation Serif")};
    if (startsWithAny(n, {"ms gothic", "ms mincho", "yu ", "meiryo"}))
        return {QStringLiteral("Noto Sans CJK JP"), lastResort};
    return {lastResort};
}

QString DeckFonts::symbolText(const QString& text, const std::optional<QString>& font)
{
    if (!font)
        return text;
    const QString f = font->toLower();
    const bool symbol = f == QLatin1String("symbol");
    if (!symbol && !f.startsWith(QLatin1String("wingdings")) && !f.startsWith(QLatin1String("webdings")))
        return text;
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty())
        return QString(QChar(0x2022));
    uint code = scalars.first();
    // Symbol fonts are often addressed through the private use range U+F000 to U+F0FF. Dropping
    // the offset lets both forms share the tables: 0xF0A7 becomes 0xA7 and, outside Symbol,
    // U+25AA.
    if (code >= 0xF000 && code <= 0xF0FF)
        code -= 0xF000;
    // A code that the tables do not list becomes a plain bullet, not the original character.
    char32_t out = 0x2022;
    if (symbol) {
        // The tables are separate because one code can mean two glyphs: 0xD8 is U+00AC here and
        // U+27A2 below.
        switch (code) {
        case 0x2D: out = 0x2212; break;
        case 0xA8: out = 0x2666; break;
        case 0xAE: out = 0x2192; break;
        case 0xD8: out = 0x00AC; break;
        default: break;
        }
    } else {
        switch (code) {
        case 0x46: out = 0x261E; break;
        case 0x4A: out = 0x263A; break;
        case 0x6C: out = 0x25CF; break;
        case 0x6E: out = 0x25AA; break;
        case 0x6F: out = 0x25A1; break;
        case 0x70: out = 0x25FB; break;
        case 0x71: out = 0x2751; break;
        case 0x75: case 0x77: out = 0x25C6; break;
        case 0x76: out = 0x2756; break;
        case 0xA1: out = 0x25CB; break;
        case 0xA2: out = 0x25C9; break;
        case 0xA7: out = 0x25AA; break;
        case 0xD8: case 0xDC: case 0xDE: out = 0x27A2; break;
        case 0xE0: case 0xE8: out = 0x2794; break;
        case 0xF0: out = 0x21E8; break;
        case 0xFB: out = 0x2717; break;
        case 0xFC: out = 0x2713; break;
        case 0xFE: out = 0x2611; break;
        default: break;
        }
    }
    return QString::fromUcs4(&out, 1);
}

} // namespace corbelia
