#pragma once

#include "sketch/SketchModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace corbelia {

// The sketch file of one item: its drawings as compact JSON, named by the
// item's id and ".json" in ".corbelia/sketches". Pure functions of values;
// any thread.
namespace SketchFiles {

struct Stored {
    QList<SketchStroke> strokes;
    QList<SketchNote> notes;
    std::optional<double> base; // modification time of the file version drawn on
    bool operator==(const Stored&) const = default;
};

// {"v":1,"strokes":[...],"notes":[...],"base":...}, keys in a fixed order,
// absent values left out. None when a number is not finite: such a drawing
// cannot be stored, and the file already there stays.
std::optional<QByteArray> encode(const Stored& stored);
// None for bytes that are no sketch file of version 1 (a stroke missing a
// required key, an unknown pen, a damaged or empty file). A stroke without
// an id gets a new one; points with fewer than two numbers are passed over.
std::optional<Stored> decode(const QByteArray& bytes);

// The folder under a library's data folder.
QString folder(const QString& dataDir);
// The file of a node; none for an id that is not a UUID, so that nothing
// outside the folder can ever be named. Ids differing only in case name one
// file.
std::optional<QString> fileFor(const QString& dataDir, const QString& nodeID);

} // namespace SketchFiles

} // namespace corbelia
