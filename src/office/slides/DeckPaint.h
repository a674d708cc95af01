#pragma once

#include "office/slides/DeckNode.h"
#include "office/slides/DeckColor.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

// What a fill element of a slide resolves to: one colour, two or more
// gradient stops, or a picture fill still to be placed by its owner's box.
struct DeckFill {
    enum class Kind { solid, gradient, picture };
    Kind kind = Kind::solid;
    DeckColor color;                                  // solid
    std::vector<std::pair<double, DeckColor>> stops; // gradient: sorted by position, 0...1
    double angle = 0;                                 // gradient: degrees, clockwise on the slide
    bool radial = false;
    const DeckNode* element = nullptr; // picture: "a:blipFill" or "p:blipFill"
    QString part;                      // picture: the part that owns it

    static DeckFill solid(DeckColor c)
    {
        DeckFill f;
        f.color = c;
        return f;
    }
    static DeckFill gradient(std::vector<std::pair<double, DeckColor>> stops, double angle, bool radial)
    {
        DeckFill f;
        f.kind = Kind::gradient;
        f.stops = std::move(stops);
        f.angle = angle;
        f.radial = radial;
        return f;
    }
    static DeckFill picture(const DeckNode* element, QString part)
    {
        DeckFill f;
        f.kind = Kind::picture;
        f.element = element;
        f.part = std::move(part);
        return f;
    }
    bool operator==(const DeckFill&) const = default;
};

// A fill element read on its own: a fill, nothing said ("unset", so the
// caller looks further) or an explicit "paint nothing".
struct DeckFillChoice {
    enum class State { fill, unset, none };
    State state = State::unset;
    std::optional<DeckFill> fill;

    static DeckFillChoice unset() { return {}; }
    static DeckFillChoice none() { return {State::none, std::nullopt}; }
    static DeckFillChoice of(DeckFill f) { return {State::fill, std::move(f)}; }
    bool operator==(const DeckFillChoice&) const = default;
};

struct DeckLine {
    struct End {
        QString type, w, len;
        bool operator==(const End&) const = default;
    };
    enum class Cap { butt, round, square };
    enum class Join { miter, round, bevel };

    double width = 0.75; // points
    std::optional<DeckColor> color;
    std::optional<QString> dash;
    Cap cap = Cap::butt;
    Join join = Join::round;
    std::optional<End> head;
    std::optional<End> tail;
    bool operator==(const DeckLine&) const = default;

    // A preset dash's lengths in multiples of the stroke width; empty for a
    // solid line.
    static const std::vector<double>& dashPattern(const QString& name);
    static double arrowSizeFactor(const QString& size);
};

struct DeckShadow {
    DeckColor color;
    double blur = 0, dx = 0, dy = 0; // points; dy grows down the slide
    bool operator==(const DeckShadow&) const = default;
};

// The points of a path that arrowheads are aimed along: each segment's end
// and its curve controls, in order.
std::vector<QPointF> arrowPoints(const class QPainterPath& path);
// The first point after `index` (or before it, backward) farther than
// 0.01 pt from the point at `index`.
std::optional<QPointF> firstDistinctPoint(const std::vector<QPointF>& points, size_t index, bool backward);

} // namespace corbelia
