/*
 * Turns DrawingML colour elements into RGBA values. DeckPalette::firstColor hands a container's
 * children to color(), which picks a base colour by element name and then runs the element's own
 * children over it through DeckColor::applying. Hue, saturation and lightness changes go through
 * HSL and back, while tint, shade and the per-channel modulations work in linear light. Channels
 * may leave 0...1 between steps; toQColor clamps them at the end. The lookup tables do not change
 * once built, so the functions share no mutable state.
 */
#include "office/slides/DeckColor.h"

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// sRGB encoding to linear light, unclamped.
double toLinear(double c)
{
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// A fraction written in 100000ths; missing or not an integer counts as 0.
double fraction(const DeckNode& node, const QString& name)
{
    return double(node.integer(name).value_or(0)) / 100000.0;
}

DeckColor fromHSL(double h, double s, double l, double a)
{
    if (s == 0)
        return {l, l, l, a};
    // q is the highest channel and p the lowest, with l midway between them; red and blue read the
    // same curve a third of a turn either side of green. For h = 2/3, s = 1, l = 0.375, q = 0.75
    // and p = 0 give (0, 0, 0.75).
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return {hueToRGB(p, q, h + 1.0 / 3), hueToRGB(p, q, h), hueToRGB(p, q, h - 1.0 / 3), a};
}

// Saturation and lightness are clamped after each step, so a later transform starts from the
// clamped value: lightness 0.8 plus 0.4 goes on as 1, not 1.2. Hue only loses its whole turns, so
// 1.2 becomes 0.2. Opacity is carried over.
template <typename Change>
DeckColor hslStep(const DeckColor& c, Change change)
{
    HSL hsl = rgbToHSL(c.r, c.g, c.b);
    change(hsl);
    hsl.s = clamp01(hsl.s);
    hsl.l = clamp01(hsl.l);
    hsl.h = hsl.h - std::trunc(hsl.h);
    return fromHSL(hsl.h, hsl.s, hsl.l, c.a);
}

// Spelled out because toUInt in base 16 also accepts a "0x" prefix, which would let the six
// characters "0xFF00" through fromHex.
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

std::optional<DeckColor> DeckColor::fromHex(const QString& hex)
{
    if (hex.size() != 6)
        return std::nullopt;
    const QChar first = hex.at(0);
    // A leading sign takes up one of the six characters, so "+000FF" reads as 0x000FF, which is
    // blue. A minus passes only in front of a zero value.
    const qsizetype from = (first == QLatin1Char('+') || first == QLatin1Char('-')) ? 1 : 0;
    for (qsizetype i = from; i < hex.size(); ++i)
        if (!isHexDigit(hex.at(i)))
            return std::nullopt;
    const uint value = hex.mid(from).toUInt(nullptr, 16);
    if (first == QLatin1Char('-') && value != 0)
        return std::nullopt;
    return DeckColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1};
}

QColor DeckColor::toQColor() const
{
    return QColor::fromRgbF(float(clamp01(r)), float(clamp01(g)), float(clamp01(b)), float(clamp01(a)));
}

HSL rgbToHSL(double r, double g, double b)
{
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    HSL out;
    out.l = (mx + mn) / 2;
    // Greys leave here with hue and saturation 0; going on would divide by d = 0.
    if (mx == mn)
        return out;
    const double d = mx - mn;
    out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The hue is counted in sixths of a turn, starting from the largest channel. The 6 added when
    // green is below blue keeps it from going negative: (1, 0, 0.5) gives -0.5 + 6 = 5.5, then 5.5
    // / 6 = 0.917.
    if (mx == r)
        out.h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g)
        out.h = (b - r) / d + 2;
    else
        out.h = (r - g) / d + 4;
    out.h /= 6;
    return out;
}

// Reads one channel off a curve over the hue circle: rising from p to q in the first sixth, flat
// until one half, back at p from two thirds on. t is moved by one turn at most, which is enough
// for a hue in 0...1 shifted by a third.
double hueToRGB(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

double linearToSRGB(double linear)
{
    const double x = clamp01(linear);
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

DeckColor DeckColor::applying(const DeckNode& t) const
{
    // The same attribute is read in two scales and the element name decides which one counts:
    // 100000ths for proportions, 21600000 to the full turn for hue angles, so 10800000 is half a
    // turn. An unknown element leaves the colour as it was.
    const double v = fraction(t, QStringLiteral("val"));
    const double turn = double(t.integer(QStringLiteral("val")).value_or(0)) / 21600000.0;
    const QString& n = t.name;
    DeckColor c = *this;
    if (n == QLatin1String("a:alpha"))
        c.a = v;
    else if (n == QLatin1String("a:alphaMod"))
        c.a = c.a * v;
    else if (n == QLatin1String("a:alphaOff"))
        c.a = clamp01(c.a + v);
    else if (n == QLatin1String("a:lumMod"))
        c = hslStep(c, [&](HSL& x) { x.l *= v; });
    else if (n == QLatin1String("a:lumOff"))
        c = hslStep(c, [&](HSL& x) { x.l += v; });
    else if (n == QLatin1String("a:satMod"))
        c = hslStep(c, [&](HSL& x) { x.s *= v; });
    else if (n == QLatin1String("a:satOff"))
        c = hslStep(c, [&](HSL& x) { x.s += v; });
    else if (n == QLatin1String("a:hueMod"))
        c = hslStep(c, [&](HSL& x) { x.h *= v; });
    else if (n == QLatin1String("a:hueOff"))
        c = hslStep(c, [&](HSL& x) { x.h += turn; });
    else if (n == QLatin1String("a:hue"))
        c = hslStep(c, [&](HSL& x) { x.h = turn; });
    else if (n == QLatin1String("a:sat"))
        c = hslStep(c, [&](HSL& x) { x.s = v; });
    else if (n == QLatin1String("a:lum"))
        c = hslStep(c, [&](HSL& x) { x.l = v; });
    else if (n == QLatin1String("a:tint")) {
        // Tint moves each channel towards white, v being the share of the distance that remains:
        // black with v = 0.4 becomes 1 - 0.4 = 0.6 in linear light, about 0.80 once encoded.
        for (double* ch : {&c.r, &c.g, &c.b})
            *ch = linearToSRGB(1 - v * (1 - toLinear(*ch)));
    } else if (n == QLatin1String("a:shade")) {
        for (double* ch : {&c.r, &c.g, &c.b})
            *ch = linearToSRGB(v * toLinear(*ch));
    } else if (n == QLatin1String("a:comp")) {
        const HSL x = rgbToHSL(c.r, c.g, c.b);
        if (x.s == 0) {
            c = {x.l, x.l, x.l, c.a};
        } else {
            const double h = x.h + 0.5;
            c = fromHSL(h - std::trunc(h), x.s, x.l, c.a);
        }
    } else if (n == QLatin1String("a:inv")) {
        c = {1 - c.r, 1 - c.g, 1 - c.b, c.a};
    } else if (n == QLatin1String("a:gray")) {
        const double y = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
        c = {y, y, y, c.a};
    } else if (n == QLatin1String("a:red"))
        c.r = v;
    else if (n == QLatin1String("a:green"))
        c.g = v;
    else if (n == QLatin1String("a:blue"))
        c.b = v;
    else if (n == QLatin1String("a:redMod"))
        c.r = linearToSRGB(v * toLinear(c.r));
    else if (n == QLatin1String("a:greenMod"))
        c.g = linearToSRGB(v * toLinear(c.g));
    else if (n == QLatin1String("a:blueMod"))
        c.b = linearToSRGB(v * toLinear(c.b));
    return c;
}

const QHash<QString, QString>& DeckPalette::defaultMap()
{
    static const QHash<QString, QString> map{{"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
    return map;
}

const QHash<QString, DeckColor>& DeckPalette::presetColors()
{
    static const QHash<QString, DeckColor> table{
        {"black", {0, 0, 0, 1}},        {"white", {1, 1, 1, 1}},       {"red", {1, 0, 0, 1}},
        {"green", {0, 0.5, 0, 1}},      {"blue", {0, 0, 1, 1}},        {"yellow", {1, 1, 0, 1}},
        {"cyan", {0, 1, 1, 1}},         {"magenta", {1, 0, 1, 1}},     {"gray", {0.5, 0.5, 0.5, 1}},
        {"grey", {0.5, 0.5, 0.5, 1}},   {"darkGray", {0.66, 0.66, 0.66, 1}}, {"lightGray", {0.83, 0.83, 0.83, 1}},
        {"orange", {1, 0.65, 0, 1}},    {"purple", {0.5, 0, 0.5, 1}},  {"navy", {0, 0, 0.5, 1}},
        {"darkBlue", {0, 0, 0.55, 1}},  {"darkRed", {0.55, 0, 0, 1}},  {"darkGreen", {0, 0.39, 0, 1}},
        {"lime", {0, 1, 0, 1}},         {"brown", {0.65, 0.16, 0.16, 1}}, {"pink", {1, 0.75, 0.8, 1}},
        {"gold", {1, 0.84, 0, 1}},      {"silver", {0.75, 0.75, 0.75, 1}}, {"teal", {0, 0.5, 0.5, 1}},
        {"maroon", {0.5, 0, 0, 1}},     {"olive", {0.5, 0.5, 0, 1}},
    };
    return table;
}

std::optional<DeckColor> DeckPalette::color(const DeckNode& e, std::optional<DeckColor> placeholder) const
{
    static const DeckColor black{0, 0, 0, 1};
    DeckColor base;
    const QString& n = e.name;
    if (n == QLatin1String("a:srgbClr")) {
        const auto hex = DeckColor::fromHex(e.attr(QStringLiteral("val")).value_or(QString()));
        // A malformed value gives no colour instead of a fallback, which lets firstColor go on to
        // the next child.
        if (!hex)
            return std::nullopt;
        base = *hex;
    } else if (n == QLatin1String("a:sysClr")) {
        const auto last = e.attr(QStringLiteral("lastClr"));
        const auto hex = last ? DeckColor::fromHex(*last) : std::nullopt;
        if (hex)
            base = *hex;
        else
            base = e.attr(QStringLiteral("val")) == QStringLiteral("window") ? DeckColor{1, 1, 1, 1} : black;
    } else if (n == QLatin1String("a:schemeClr")) {
        const QString name = e.attr(QStringLiteral("val")).value_or(QStringLiteral("tx1"));
        if (name == QLatin1String("phClr")) {
            base = placeholder.value_or(black);
        } else {
            // The slide's map translates the name first, and a name it does not hold is looked up
            // as it stands. If the theme has no such slot, the original name is tried through the
            // default map, where "tx1" means "dk1"; black ends the chain.
            const auto first = theme.colors.constFind(map.value(name, name));
            if (first != theme.colors.constEnd()) {
                base = *first;
            } else {
                const auto second = theme.colors.constFind(defaultMap().value(name, name));
                base = second != theme.colors.constEnd() ? *second : black;
            }
        }
    } else if (n == QLatin1String("a:prstClr")) {
        base = presetColors().value(e.attr(QStringLiteral("val")).value_or(QString()), black);
    } else if (n == QLatin1String("a:scrgbClr")) {
        // Unlike linearToSRGB this does not clamp, so a component above 100% stays above 1 for the
        // transforms that follow. Negative input takes the linear branch and never reaches pow.
        auto encode = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
        base = {encode(fraction(e, QStringLiteral("r"))), encode(fraction(e, QStringLiteral("g"))),
                encode(fraction(e, QStringLiteral("b"))), 1};
    } else if (n == QLatin1String("a:hslClr")) {
        const double h = double(e.integer(QStringLiteral("hue")).value_or(0)) / 21600000.0;
        base = fromHSL(h, fraction(e, QStringLiteral("sat")), fraction(e, QStringLiteral("lum")), 1);
    } else {
        return std::nullopt;
    }
    // Document order matters: on lightness 0.4, lumMod 50% then lumOff 50% gives 0.2 + 0.5 = 0.7,
    // while the reverse gives 0.9 * 0.5 = 0.45.
    for (const auto& t : e.children)
        base = base.applying(*t);
    return base;
}

std::optional<DeckColor> DeckPalette::firstColor(const DeckNode* container, std::optional<DeckColor> placeholder) const
{
    if (!container)
        return std::nullopt;
    for (const auto& c : container->children)
        if (auto found = color(*c, placeholder))
            return found;
    return std::nullopt;
}

} // namespace corbelia
