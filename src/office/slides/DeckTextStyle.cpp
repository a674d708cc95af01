/*
 * Turns the attributes and children of DrawingML property nodes into style records, and lays one
 * record over another so that inheritance can be resolved from the lowest level up. An unset
 * optional means "inherit", so the readers leave a field unset when its source is absent, and the
 * overlays copy set fields alone. Body properties differ: they start from concrete defaults and
 * each apply call changes them in place, so calls must run from the most general body to the most
 * specific. Lengths come out in points.
 */
#include "office/slides/DeckTextStyle.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

std::optional<qint64> deckInteger(const QString& text)
{
    // Below 2^53, so each accepted value is exact as a double and the cast back to qint64 cannot
    // overflow.
    constexpr double limit = 9e15;
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    bool digits = i < text.size();
    for (qsizetype k = i; k < text.size() && digits; ++k)
        digits = text[k] >= u'0' && text[k] <= u'9';
    // Sixteen digits always fit a qint64. Longer runs, such as a number padded with zeros, take
    // the double path below and are still held to the limit.
    if (digits && text.size() - i <= 16) {
        const qint64 value = text.toLongLong();
        if (std::abs(static_cast<double>(value)) < limit)
            return value;
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) >= limit)
        return std::nullopt;
    // Fractions and exponents are accepted and cut toward zero: "12.7" gives 12, "-1.9" gives -1,
    // "1e3" gives 1000.
    return static_cast<qint64>(std::trunc(value));
}

namespace {

// Reads an integer attribute and converts its unit, keeping "absent" distinct from zero: sz="1800"
// with divisor 100 gives 18 points, a missing sz gives nullopt.
std::optional<double> scaled(const DeckNode& node, const char* name, double divisor)
{
    const auto v = deckInt(node, QLatin1String(name));
    return v ? std::optional<double>(static_cast<double>(*v) / divisor) : std::nullopt;
}

// A readable percentage wins over points; a percentage node without a usable value still lets the
// points node count. 90000 becomes 0.9 and 600 becomes 6 points.
std::optional<DeckParaStyle::Spacing> spacing(const DeckNode& node)
{
    if (const DeckNode* pct = node.child(QStringLiteral("a:spcPct")))
        if (const auto v = deckInt(*pct, QStringLiteral("val")))
            return DeckParaStyle::Percent{static_cast<double>(*v) / 100000};
    if (const DeckNode* pts = node.child(QStringLiteral("a:spcPts")))
        if (const auto v = deckInt(*pts, QStringLiteral("val")))
            return DeckParaStyle::Points{static_cast<double>(*v) / 100};
    return std::nullopt;
}

template <typename T> void take(std::optional<T>& lower, const std::optional<T>& upper)
{
    if (upper)
        lower = upper;
}

} // namespace

DeckRunStyle DeckRunStyle::read(const DeckNode* node, const DeckPalette& palette)
{
    DeckRunStyle s;
    if (!node)
        return s;
    s.size = scaled(*node, "sz", 100);
    s.bold = node->flag(QStringLiteral("b"));
    s.italic = node->flag(QStringLiteral("i"));
    s.underline = node->attr(QStringLiteral("u"));
    s.strike = node->attr(QStringLiteral("strike"));
    s.baseline = scaled(*node, "baseline", 100000);
    s.caps = node->attr(QStringLiteral("cap"));
    s.spacing = scaled(*node, "spc", 100);
    // When children set the same field, the last one in document order decides.
    for (const auto& c : node->children) {
        const QString& name = c->name;
        if (name == u"a:solidFill") {
            s.color = palette.firstColor(c.get());
        } else if (name == u"a:noFill") {
            // No fill is stored as a transparent colour rather than left unset, because an unset
            // field would let the inherited colour show through.
            s.color = DeckColor{0, 0, 0, 0};
        } else if (name == u"a:gradFill") {
            // A gradient is reduced to the colour of its first stop.
            const DeckNode* stop = c->find(QStringLiteral("a:gsLst/a:gs"));
            s.color = stop ? palette.firstColor(stop) : std::nullopt;
        } else if (name == u"a:latin") {
            const auto face = c->attr(QStringLiteral("typeface"));
            // An empty typeface counts as absent, so the inherited font stays.
            if (face && !face->isEmpty())
                s.font = *face;
        } else if (name == u"a:highlight") {
            s.highlight = palette.firstColor(c.get());
        } else if (name == u"a:hlinkClick") {
            const auto id = c->attr(QStringLiteral("r:id"));
            s.link = id && !id->isEmpty();
        }
    }
    return s;
}

void DeckRunStyle::overlay(const DeckRunStyle& u)
{
    take(size, u.size);
    take(bold, u.bold);
    take(italic, u.italic);
    take(underline, u.underline);
    take(strike, u.strike);
    take(baseline, u.baseline);
    take(caps, u.caps);
    take(spacing, u.spacing);
    take(color, u.color);
    take(font, u.font);
    take(highlight, u.highlight);
    // Links accumulate: an upper record can add a link but cannot remove one from below.
    link = link || u.link;
}

DeckParaStyle DeckParaStyle::read(const DeckNode* node, const DeckPalette& palette)
{
    DeckParaStyle s;
    if (!node)
        return s;
    // 12700 units make one point, so marL="342900" gives 27.
    s.marL = scaled(*node, "marL", 12700);
    s.indent = scaled(*node, "indent", 12700);
    s.align = node->attr(QStringLiteral("algn"));
    s.defaultTab = scaled(*node, "defTabSz", 12700);
    for (const auto& c : node->children) {
        const QString& name = c->name;
        if (name == u"a:lnSpc") {
            s.lineSpacing = spacing(*c);
        } else if (name == u"a:spcBef") {
            s.before = spacing(*c);
        } else if (name == u"a:spcAft") {
            s.after = spacing(*c);
        } else if (name == u"a:buNone") {
            // A set value, unlike an absent bullet: it switches off a bullet inherited from a
            // lower level.
            s.bullet = NoBullet{};
        } else if (name == u"a:buChar") {
            s.bullet = CharBullet{c->attr(QStringLiteral("char")).value_or(QString(QChar(0x2022)))};
        } else if (name == u"a:buAutoNum") {
            const qint64 start = deckInt(*c, QStringLiteral("startAt")).value_or(1);
            // Clamping before the cast keeps the number within int and at least 1; startAt="0"
            // starts at 1.
            s.bullet = NumberBullet{c->attr(QStringLiteral("type")).value_or(QStringLiteral("arabicPeriod")),
                                    static_cast<int>(std::clamp<qint64>(start, 1, 32767))};
        } else if (name == u"a:buBlip") {
            // A picture bullet is replaced by the plain round one; the picture is not read.
            s.bullet = CharBullet{QString(QChar(0x2022))};
        } else if (name == u"a:buFontTx") {
            s.bulletFont = QString();
        } else if (name == u"a:buFont") {
            s.bulletFont = c->attr(QStringLiteral("typeface")).value_or(QString());
        } else if (name == u"a:buClrTx") {
            // Sets the outer optional and leaves the inner one empty, which overrides an inherited
            // colour with "follow the text". Assigning std::nullopt here would mean "inherit"
            // instead.
            s.bulletColor = std::optional<DeckColor>();
        } else if (name == u"a:buClr") {
            s.bulletColor = palette.firstColor(c.get());
        } else if (name == u"a:buSzTx") {
            s.bulletSize = std::optional<Spacing>();
        } else if (name == u"a:buSzPct") {
            const auto v = deckInt(*c, QStringLiteral("val"));
            s.bulletSize = std::optional<Spacing>(Percent{v ? static_cast<double>(*v) / 100000 : 1.0});
        } else if (name == u"a:buSzPts") {
            const auto v = deckInt(*c, QStringLiteral("val"));
            s.bulletSize = std::optional<Spacing>(Points{v ? static_cast<double>(*v) / 100 : 12.0});
        } else if (name == u"a:tabLst") {
            std::vector<double> tabs;
            for (const DeckNode* tab : c->childrenNamed(QStringLiteral("a:tab")))
                if (const auto pos = deckInt(*tab, QStringLiteral("pos")))
                    tabs.push_back(static_cast<double>(*pos) / 12700);
            // Stored even when empty, so an empty tab list replaces the inherited stops.
            s.tabs = tabs;
        } else if (name == u"a:defRPr") {
            s.run = DeckRunStyle::read(c.get(), palette);
        }
    }
    return s;
}

DeckParaStyle::Levels DeckParaStyle::readLevels(const DeckNode* node, const DeckPalette& palette)
{
    Levels levels;
    if (!node)
        return levels;
    for (const auto& c : node->children) {
        const QString& name = c->name;
        if (!name.startsWith(QLatin1String("a:lvl")) || !name.endsWith(QLatin1String("pPr")))
            continue;
        // Cuts the five characters of "a:lvl" and the three of "pPr": "a:lvl3pPr" has nine
        // characters, leaving "3", which lands at index 2.
        const QString middle = name.mid(5, name.size() - 8);
        bool ok = false;
        const int level = middle.toInt(&ok);
        // toInt accepts a sign, so the first character must be a digit as well; "+1" and "10" are
        // both skipped.
        if (!ok || middle.isEmpty() || !middle[0].isDigit() || level < 1 || level > 9)
            continue;
        levels[static_cast<size_t>(level - 1)] = read(c.get(), palette);
    }
    return levels;
}

void DeckParaStyle::overlayLevels(Levels& lower, const Levels& upper)
{
    for (size_t i = 0; i < lower.size(); ++i)
        lower[i].overlay(upper[i]);
}

// Tab stops are replaced as a whole list, while the run properties merge field by field.
void DeckParaStyle::overlay(const DeckParaStyle& u)
{
    take(marL, u.marL);
    take(indent, u.indent);
    take(align, u.align);
    take(lineSpacing, u.lineSpacing);
    take(before, u.before);
    take(after, u.after);
    take(bullet, u.bullet);
    take(bulletFont, u.bulletFont);
    take(bulletColor, u.bulletColor);
    take(bulletSize, u.bulletSize);
    take(defaultTab, u.defaultTab);
    take(tabs, u.tabs);
    run.overlay(u.run);
}

void DeckBodyStyle::apply(const DeckNode* b)
{
    if (!b)
        return;
    if (const auto v = scaled(*b, "lIns", 12700)) left = *v;
    if (const auto v = scaled(*b, "tIns", 12700)) top = *v;
    if (const auto v = scaled(*b, "rIns", 12700)) right = *v;
    if (const auto v = scaled(*b, "bIns", 12700)) bottom = *v;
    if (const auto v = b->attr(QStringLiteral("anchor"))) anchor = *v;
    if (const auto v = b->attr(QStringLiteral("wrap"))) wrap = *v != u"none";
    // "horz" clears the vertical kind, so a body can return to horizontal text when an earlier one
    // set another kind.
    if (const auto v = b->attr(QStringLiteral("vert")))
        vertical = *v == u"horz" ? std::nullopt : std::optional<QString>(*v);
    if (const auto v = scaled(*b, "rot", 60000)) rotation = *v;
    // The autofit values are set together. A missing fontScale means 1.0 here, not the value of an
    // earlier body; without any autofit child all three stay as they were.
    if (const DeckNode* norm = b->child(QStringLiteral("a:normAutofit"))) {
        shrink = true;
        fontScale = scaled(*norm, "fontScale", 100000).value_or(1.0);
        lineReduction = scaled(*norm, "lnSpcReduction", 100000).value_or(0.0);
    } else if (b->child(QStringLiteral("a:noAutofit")) || b->child(QStringLiteral("a:spAutoFit"))) {
        shrink = false;
        fontScale = 1.0;
        lineReduction = 0.0;
    }
}

} // namespace corbelia
