#pragma once

#include "sketch/Ink.h"

#include <QMap>
#include <QString>
#include <optional>

namespace corbelia {

// The ink settings of one drawing model: the tool in hand with its colour,
// width and opacity, the eraser's width, the colour the plain pens share,
// the colours of pens that come with their own, and the width and opacity
// the user gave each pen. Lives in memory only and stays the same from file
// to file.
struct SketchKit {
    // A pen, or the eraser (no pen).
    struct Tool {
        std::optional<Ink::PenID> pen;
        static Tool eraser() { return {}; }
        static Tool of(Ink::PenID id) { return {id}; }
        bool isEraser() const { return !pen.has_value(); }
        bool operator==(const Tool&) const = default;
    };
    struct Tuned {
        double size = 0;
        double opacity = 1;
        bool operator==(const Tuned&) const = default;
    };

    Tool tool = Tool::of(Ink::PenID::pen);
    QString color = QStringLiteral("#111111");
    double size = 6;
    double opacity = 1;
    double eraserSize = 28;
    QString shared = QStringLiteral("#111111");
    QMap<Ink::PenID, QString> inks;
    QMap<Ink::PenID, Tuned> tuned;

    static constexpr double largestPen = 80;
    static constexpr double largestEraser = 120;

    // The pen's chosen colour, else the colour it comes with, else the
    // shared one.
    QString colorFor(Ink::PenID id) const;
    // Puts a pen in hand with its tuned or default width and opacity and its
    // colour; the eraser changes only the tool, so the pen's settings wait
    // for the next pen.
    void select(const Tool& next);
    // The colour of the tool in hand: a pen with a colour of its own keeps
    // it apart, every other tool changes the shared one.
    void setColor(const QString& hex);
    // Widens or narrows the tool in hand by `step`, within 1 and the tool's
    // largest width; a pen remembers its new width.
    void resize(double step);

    bool operator==(const SketchKit&) const = default;
};

} // namespace corbelia
