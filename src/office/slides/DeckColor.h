#pragma once

#include "office/slides/DeckNode.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace corbelia {

// One RGBA colour of a slide: sRGB-encoded r, g, b and opacity a, nominally
// 0...1 but handed on unclamped where a transform leaves them outside.
struct DeckColor {
    double r = 0, g = 0, b = 0, a = 1;

    // Exactly six hexadecimal digits (RRGGBB).
    static std::optional<DeckColor> fromHex(const QString& hex);
    // The colour after one DrawingML transform element ("a:lumMod", "a:tint", ...).
    DeckColor applying(const DeckNode& transform) const;
    QColor toQColor() const;

    bool operator==(const DeckColor&) const = default;
};

struct HSL {
    double h = 0, s = 0, l = 0;
};
HSL rgbToHSL(double r, double g, double b);
double hueToRGB(double p, double q, double t);
double linearToSRGB(double linear);

// What a theme part says: its colour scheme by slot name, the two Latin
// theme fonts and the format scheme's style lists.
struct DeckTheme {
    QHash<QString, DeckColor> colors;
    QString majorFont = QStringLiteral("Calibri Light");
    QString minorFont = QStringLiteral("Calibri");
    std::vector<std::shared_ptr<const DeckNode>> fills;
    std::vector<std::shared_ptr<const DeckNode>> lines;
    std::vector<std::shared_ptr<const DeckNode>> backgrounds;

    static const DeckTheme& defaultTheme();
};

// The theme plus the colour map in force on one slide; resolves colour
// elements with their transforms.
struct DeckPalette {
    DeckTheme theme;
    QHash<QString, QString> map;

    static const QHash<QString, QString>& defaultMap();
    static const QHash<QString, DeckColor>& presetColors();

    // The colour element itself (the "a:srgbClr" inside "a:solidFill"), and
    // the colour that "phClr" stands for.
    std::optional<DeckColor> color(const DeckNode& element, std::optional<DeckColor> placeholder = {}) const;
    // The first child of a fill or colour container that gives a colour.
    std::optional<DeckColor> firstColor(const DeckNode* container, std::optional<DeckColor> placeholder = {}) const;
};

} // namespace corbelia
