#pragma once

#include "office/slides/DeckColor.h"

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace corbelia {

// Character properties of slide text. Every field but `link` may be unset,
// so that a record read from one level of the inheritance chain can be laid
// over the record below it.
struct DeckRunStyle {
    std::optional<double> size;      // points
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<QString> underline; // as written: "none", "sng", "dbl", ...
    std::optional<QString> strike;    // "noStrike", "sngStrike", "dblStrike"
    std::optional<double> baseline;   // fraction of the size; positive raises
    std::optional<QString> caps;      // "all", "small", "none"
    std::optional<double> spacing;    // points between characters
    std::optional<DeckColor> color;
    std::optional<QString> font;      // a typeface or "+mj-lt" / "+mn-lt"
    std::optional<DeckColor> highlight;
    bool link = false;

    // From "a:rPr", "a:endParaRPr" or "a:defRPr"; null gives an empty record.
    static DeckRunStyle read(const DeckNode* node, const DeckPalette& palette);
    void overlay(const DeckRunStyle& upper);
    bool operator==(const DeckRunStyle&) const = default;
};

struct DeckParaStyle {
    struct Percent {
        double value; // 1.0 is single spacing, or 100 %
        bool operator==(const Percent&) const = default;
    };
    struct Points {
        double value;
        bool operator==(const Points&) const = default;
    };
    using Spacing = std::variant<Percent, Points>;

    struct NoBullet {
        bool operator==(const NoBullet&) const = default;
    };
    struct CharBullet {
        QString character;
        bool operator==(const CharBullet&) const = default;
    };
    struct NumberBullet {
        QString scheme;
        int startAt = 1;
        bool operator==(const NumberBullet&) const = default;
    };
    using Bullet = std::variant<NoBullet, CharBullet, NumberBullet>;

    std::optional<double> marL;
    std::optional<double> indent;
    std::optional<QString> align;
    std::optional<Spacing> lineSpacing;
    std::optional<Spacing> before;
    std::optional<Spacing> after;
    std::optional<Bullet> bullet;
    std::optional<QString> bulletFont; // empty: the text's font
    // Outer unset: inherit; inner unset: follow the text.
    std::optional<std::optional<DeckColor>> bulletColor;
    std::optional<std::optional<Spacing>> bulletSize;
    std::optional<double> defaultTab;
    std::optional<std::vector<double>> tabs;
    DeckRunStyle run;

    using Levels = std::array<DeckParaStyle, 9>;

    // From "a:pPr" or a level of a list style; null gives an empty record.
    static DeckParaStyle read(const DeckNode* node, const DeckPalette& palette);
    // From a list style ("a:lstStyle", "p:bodyStyle", ...): "a:lvl1pPr" to
    // "a:lvl9pPr" at indices 0 to 8; anything else is passed over.
    static Levels readLevels(const DeckNode* node, const DeckPalette& palette);
    static void overlayLevels(Levels& lower, const Levels& upper);
    void overlay(const DeckParaStyle& upper);
    bool operator==(const DeckParaStyle&) const = default;
};

// Properties of a whole text body: its insets, anchor, wrapping, autofit,
// vertical kind and extra rotation.
struct DeckBodyStyle {
    double left = 7.2, top = 3.6, right = 7.2, bottom = 3.6;
    QString anchor = QStringLiteral("t");
    bool wrap = true;
    double fontScale = 1.0;
    double lineReduction = 0.0;
    bool shrink = false;
    std::optional<QString> vertical;
    double rotation = 0; // degrees

    // Lays the attributes and autofit child of one "a:bodyPr" over this.
    void apply(const DeckNode* bodyPr);
    bool operator==(const DeckBodyStyle&) const = default;
};

} // namespace corbelia
