#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>
#include <variant>

namespace corbelia {

// One built-in cover tone: a gradient between two colours at 135 degrees.
struct CoverTone {
    const char* name;
    unsigned from;
    unsigned to;
};
// The six tones, in the order the cover picker shows them.
const std::array<CoverTone, 6>& coverTones();

// What a page's cover value asks to draw. "tone:" + a tone name draws that
// tone, "file:" + a file name the stored picture; anything else, an unknown
// tone (names compare exactly) and a file name that could leave the covers
// folder included, draws the plain fill.
struct CoverDrawing {
    struct Plain {
        bool operator==(const Plain&) const = default;
    };
    struct Tone {
        QColor from;
        QColor to;
        bool operator==(const Tone&) const = default;
    };
    struct Picture {
        QString file;
        bool operator==(const Picture&) const = default;
    };
    std::variant<Plain, Tone, Picture> kind;
    bool operator==(const CoverDrawing&) const = default;

    static CoverDrawing of(const QString& value);
};

// The fill of a cover that cannot be drawn otherwise (#F2F2F7).
QColor coverPlainFill();
// A bare file name the covers folder may hold: no separators, not "." or
// "..", no control characters. Anything else is never opened.
bool isBareCoverName(const QString& name);
// The band's height for a viewport: 30% of it, at most 260, times 1.1.
double coverBandHeight(double viewport);

// The start and end of a linear gradient at `degrees` (0 up, 90 right, as
// in CSS) over a box of `size`, in unit coordinates of that box: the two
// corners the line points between get exactly the end colours.
std::pair<QPointF, QPointF> cssGradientPoints(QSizeF size, double degrees);

} // namespace corbelia
