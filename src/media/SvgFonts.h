#pragma once

#include <QByteArray>
#include <QString>

namespace corbelia {

// The fonts an SVG asks for, as this system has them. The SVG renderer takes
// a family list ("Times,serif") as the name of one family, which no system
// has, and draws the text in its fallback sans face; a browser draws the
// first family of the list it has. Any thread.
namespace SvgFonts {

// The family drawn for a list as CSS writes it (names apart by commas,
// quoted or not): that of the first named family the system has a face for,
// its own or one it stands in for the name, the generic families (serif,
// sans-serif, monospace, cursive, fantasy) standing for the system's default
// faces of their kind. Empty when none is had.
QString family(const QString& list);

// `svg` with each family list of its font-family and style attributes
// written as the one family drawn for it, and the families the rules of its
// style elements set (which the renderer does not take from a sheet) written
// so on the elements they select; the bytes as they were when they ask for
// no family or none changes.
QByteArray withSystemFamilies(const QByteArray& svg);

} // namespace SvgFonts

} // namespace corbelia
