#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace corbelia {

// The one table from the symbol names the screens use ("doc.text",
// "folder.fill", ...) to glyphs of the Material Icons font. Nothing else
// knows about the font.
namespace Symbols {
// The glyph of a name; the table's fallback for a name with no fitting
// glyph; none for a name that is not a symbol at all. A name in the
// symbols' words that the table lacks is logged at its first ask.
std::optional<QChar> glyph(const QString& name);
bool isSymbol(const QString& name);
QChar fallback();
// The icon face at a size in points (the size of the system font the
// symbol is asked in); weights do not change the glyphs. Kept per thread,
// as the text fonts are (see interFont). Any thread.
QFont font(double size);
// Draws the symbol centred in `box`, at `size`; nothing for a non-symbol.
void draw(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size);
// Every name in the table (tests check the font has each glyph).
QStringList names();
} // namespace Symbols

} // namespace corbelia
