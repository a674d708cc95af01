#pragma once

#include <QFont>
#include <optional>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;
class QRectF;

namespace corbelia {

// The interface framework's named weights.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The weights the design names, as numbers from -0.8 (ultralight) through
// 0 (regular) to 0.62 (black); the callers compare and pass them as numbers.
namespace AppKitWeight {
constexpr double ultraLight = -0.8;
constexpr double thin = -0.6;
constexpr double light = -0.4;
constexpr double regular = 0.0;
constexpr double medium = 0.23;
constexpr double semibold = 0.3;
constexpr double bold = 0.4;
constexpr double heavy = 0.56;
constexpr double black = 0.62;
} // namespace AppKitWeight

// The numeric weight of the same name; every other value gives regular.
double nsFontWeight(FontWeight weight);
// 100..900 by the weight's name; anything that is not a named weight is 400.
int cssWeight(double appKitWeight);

// Sizes are in the interface's points, which are Qt's logical pixels.
// The fonts below are kept per thread and handed out with data of the
// asking thread's own, shared with no other thread's: threads drawing
// bands of one picture at once use them without waiting on each other.
// A font is meant for the thread that asked for it.
//
// Inter (fonts-inter) at a size and a 100..900 weight; the system font at
// regular weight when Inter is missing. Any thread.
QFont interFont(double size, int weight);
// The system font, optionally italic, optionally scaled, or the monospaced
// face when `mono` is set. Any thread.
QFont systemFont(double px, double weight = AppKitWeight::regular, double scale = 1.0, bool italic = false,
                 bool mono = false);
// The monospaced face (JetBrains Mono stands in for Menlo), else the
// system's fixed font. Any thread.
QFont monoFont(bool bold, bool italic, double size);
// Tabular digits: Qt 6.4 cannot switch a font's number-spacing feature, so
// each digit of `text` is centred in a cell of the widest digit's advance,
// by letter spacing after it and after the character before it. Hand the
// ranges to QTextLayout::setFormats. A digit that starts the text also needs
// room before it, which only tabularLine gives.
QList<QTextLayout::FormatRange> monospacedDigits(const QFont& font, const QString& text, int start = 0);
// The widest digit's advance in `font`.
double digitAdvance(const QFont& font);
// One line of `text` in `font` with tabular digits, laid out. The line's x
// is the room before a leading digit; width() includes it.
struct TabularLine {
    std::unique_ptr<QTextLayout> layout;
    QTextLine line;
    double width() const { return line.isValid() ? line.x() + line.naturalTextWidth() : 0; }
};
TabularLine tabularLine(const QString& text, const QFont& font);
// Draws `text` on one line in `font` with tabular digits, in the painter's
// pen, placed in `rect` by `alignment` as drawText places it: left, centre
// or right across; top, centre or bottom down.
void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
                 const QFont& font);
// `text` cut at its end with an ellipsis so that its tabular line is no
// wider than `width`; the whole text when it fits, empty when not even the
// ellipsis does.
QString elidedTabular(const QString& text, const QFont& font, double width);
// The emoji face.
QFont emojiFont(double size);
// The display serif face of serif pages: regular, italic, semibold and
// bold with their italics (it has no light style: asked for light, the
// font system gives its regular).
QString displaySerifFamily();
// The height one line of text in `font` takes in layout, measured once per
// font and remembered. Main thread only.
double inkHeight(const QFont& font);
// The height inkHeight measured for `font`, if it has; measures nothing.
// Any thread while the main thread measures none (as while it waits for the
// threads drawing a picture in bands).
std::optional<double> knownInkHeight(const QFont& font);
// How many measurements inkHeight has made (tests).
int inkHeightMeasurements();

// Registers the font files the application carries (":/fonts/"), those
// whose names begin with "InterWeb" or the display serif's ("LinLibertine").
void registerBundledFonts();
// Warms the Inter cache and the fallbacks 1.5 s after the call, off the
// main thread.
void warmFonts();
// What the warm-up lays out.
QString fontWarmupSample();

// A size in the interface's points as a QFont point size.
double fontPoints(double px);

} // namespace corbelia
