/*
 * Turns a set of strokes and notes into compact JSON text and back, and works out the path such a
 * text belongs at. Writing is done by hand into one growing buffer: the append helpers add to it
 * and hand back false for a number JSON cannot hold, which makes `encode` discard the whole text.
 * Reading goes through Qt's JSON parser, then `strokeFrom` and `noteFrom` check the parsed values,
 * and a single refused stroke or note refuses the file. No file is opened here.
 */
#include "sketch/SketchFiles.h"

#include "platform/JSONWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace corbelia::SketchFiles {

namespace {

// False for a number that JSON cannot hold.
bool appendNumber(QByteArray& out, double value)
{
    // Nothing is added on failure, so the buffer is left with a key and no value; callers must
    // pass the false on and never use that text.
    if (!std::isfinite(value)) return false;
    // Whole values lose their fraction: 3.0 is written as 3, while 2.5 takes the branch below and
    // gets the shortest digits that read back as the same double. The bound keeps the cast well
    // inside qint64; 1e15 itself already goes below.
    if (value == std::floor(value) && std::abs(value) < 1e15) out += QByteArray::number(qint64(value));
    else out += QString::number(value, 'g', QLocale::FloatingPointShortest).toUtf8();
    return true;
}

// The key is written without escaping, so it must be a plain literal with no quotes, backslashes
// or control characters.
void appendKey(QByteArray& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

// Gives false once any number was refused, yet still runs to the end. In `ok = append...() && ok`
// the call stands first on purpose: the other way round, an earlier failure would short-circuit it
// away.
bool appendStroke(QByteArray& out, const SketchStroke& stroke)
{
    out += '{';
    appendKey(out, "id");
    JSONWriter::appendString(out, stroke.id.toString(QUuid::WithoutBraces).toUpper());
    out += ',';
    appendKey(out, "pen");
    JSONWriter::appendString(out, stroke.pen);
    out += ',';
    appendKey(out, "color");
    JSONWriter::appendString(out, stroke.color);
    out += ',';
    bool ok = true;
    appendKey(out, "size");
    ok = appendNumber(out, stroke.size) && ok;
    out += ',';
    appendKey(out, "opacity");
    ok = appendNumber(out, stroke.opacity) && ok;
    out += ',';
    appendKey(out, "zoom");
    ok = appendNumber(out, stroke.zoom) && ok;
    out += ',';
    appendKey(out, "points");
    out += '[';
    for (qsizetype i = 0; i < stroke.points.size(); ++i) {
        if (i) out += ',';
        out += '[';
        for (qsizetype j = 0; j < stroke.points[i].size(); ++j) {
            if (j) out += ',';
            ok = appendNumber(out, stroke.points[i][j]) && ok;
        }
        out += ']';
    }
    out += ']';
    if (stroke.shape) {
        out += ',';
        appendKey(out, "shape");
        out += '{';
        // Each shape field is optional, so a comma depends on whether one was written before it: a
        // taper alone gives {"taper":0.5}. A shape with nothing set gives {}, which `strokeFrom`
        // reads back as a shape that is present but empty.
        bool first = true;
        auto comma = [&] {
            if (!first) out += ',';
            first = false;
        };
        // Asks whether the value is set, not whether it is true; a stored false is written out as
        // false. The same holds for `erase` below.
        if (stroke.shape->simulatePressure) {
            comma();
            appendKey(out, "simulatePressure");
            out += *stroke.shape->simulatePressure ? "true" : "false";
        }
        if (stroke.shape->taper) {
            comma();
            appendKey(out, "taper");
            ok = appendNumber(out, *stroke.shape->taper) && ok;
        }
        if (stroke.shape->nibAngle) {
            comma();
            appendKey(out, "nibAngle");
            ok = appendNumber(out, *stroke.shape->nibAngle) && ok;
        }
        out += '}';
    }
    if (stroke.erase) {
        out += ',';
        appendKey(out, "erase");
        out += *stroke.erase ? "true" : "false";
    }
    if (stroke.page) {
        out += ',';
        appendKey(out, "page");
        out += QByteArray::number(*stroke.page);
    }
    out += '}';
    return ok;
}

bool appendNote(QByteArray& out, const SketchNote& note)
{
    bool ok = true;
    out += '{';
    appendKey(out, "id");
    JSONWriter::appendString(out, note.id);
    out += ',';
    appendKey(out, "page");
    out += QByteArray::number(note.page);
    out += ',';
    appendKey(out, "x");
    ok = appendNumber(out, note.x) && ok;
    out += ',';
    appendKey(out, "y");
    ok = appendNumber(out, note.y) && ok;
    out += ',';
    appendKey(out, "size");
    ok = appendNumber(out, note.size) && ok;
    out += ',';
    appendKey(out, "color");
    JSONWriter::appendString(out, note.color);
    out += ',';
    appendKey(out, "text");
    JSONWriter::appendString(out, note.text);
    out += '}';
    return ok;
}

// None for a missing key and for a value of another type alike; the string "3" is not converted.
std::optional<double> number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

// Takes 2.0 as 2 but refuses 2.5. The limit of 1e9 keeps the cast within a 32-bit int; negative
// values pass.
std::optional<int> integer(const QJsonObject& object, const char* key)
{
    const std::optional<double> value = number(object, key);
    if (!value || *value != std::floor(*value) || std::abs(*value) > 1e9) return std::nullopt;
    return int(*value);
}

std::optional<SketchStroke> strokeFrom(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    SketchStroke stroke;
    // A missing id leaves the one the new stroke started with, but an id that is there and does
    // not parse refuses the stroke.
    if (object.contains(u"id")) {
        const QUuid id = QUuid::fromString(object.value(u"id").toString());
        if (id.isNull()) return std::nullopt;
        stroke.id = id;
    }
    const QJsonValue pen = object.value(u"pen"), color = object.value(u"color");
    if (!pen.isString() || !Ink::penID(pen.toString()) || !color.isString()) return std::nullopt;
    stroke.pen = pen.toString();
    stroke.color = color.toString();
    const std::optional<double> size = number(object, "size"), opacity = number(object, "opacity"),
                                zoom = number(object, "zoom");
    if (!size || !opacity || !zoom) return std::nullopt;
    stroke.size = *size;
    stroke.opacity = *opacity;
    stroke.zoom = *zoom;
    const QJsonValue points = object.value(u"points");
    if (!points.isArray()) return std::nullopt;
    stroke.points.clear();
    for (const QJsonValue& point : points.toArray()) {
        if (!point.isArray()) return std::nullopt;
        QList<double> numbers;
        for (const QJsonValue& n : point.toArray()) {
            if (!n.isDouble()) return std::nullopt;
            numbers.append(n.toDouble());
        }
        // Runs after the type check, so [5] is passed over while ["a"] refuses the stroke. Numbers
        // past the third are dropped: [1,2,0.5,9] becomes [1,2,0.5]. A stroke left with no points
        // is still accepted.
        if (numbers.size() < 2) continue;
        stroke.points.append(numbers.mid(0, 3));
    }
    if (object.contains(u"shape")) {
        const QJsonValue shape = object.value(u"shape");
        if (!shape.isObject()) return std::nullopt;
        const QJsonObject fields = shape.toObject();
        Ink::Shape read;
        // Fields of the wrong type inside a shape are left unset instead of refusing the stroke.
        if (fields.value(u"simulatePressure").isBool()) read.simulatePressure = fields.value(u"simulatePressure").toBool();
        read.taper = number(fields, "taper");
        read.nibAngle = number(fields, "nibAngle");
        stroke.shape = read;
    }
    if (object.value(u"erase").isBool()) stroke.erase = object.value(u"erase").toBool();
    // Checking for the key first keeps two cases apart: no page leaves it unset, but a page of 1.5
    // or null refuses the stroke.
    if (object.contains(u"page")) {
        stroke.page = integer(object, "page");
        if (!stroke.page) return std::nullopt;
    }
    return stroke;
}

std::optional<SketchNote> noteFrom(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(u"id"), color = object.value(u"color"), text = object.value(u"text");
    const std::optional<int> page = integer(object, "page");
    const std::optional<double> x = number(object, "x"), y = number(object, "y"), size = number(object, "size");
    // Every field is required, unlike in a stroke, and must be checked here before the optionals
    // are dereferenced below. An empty text passes.
    if (!id.isString() || !color.isString() || !text.isString() || !page || !x || !y || !size) return std::nullopt;
    SketchNote note;
    note.id = id.toString();
    note.page = *page;
    note.x = *x;
    note.y = *y;
    note.size = *size;
    note.color = color.toString();
    note.text = text.toString();
    return note;
}

} // namespace

std::optional<QByteArray> encode(const Stored& stored)
{
    QByteArray out = "{\"v\":1,\"strokes\":[";
    bool ok = true;
    for (qsizetype i = 0; i < stored.strokes.size(); ++i) {
        if (i) out += ',';
        ok = appendStroke(out, stored.strokes[i]) && ok;
    }
    out += "],\"notes\":[";
    for (qsizetype i = 0; i < stored.notes.size(); ++i) {
        if (i) out += ',';
        ok = appendNote(out, stored.notes[i]) && ok;
    }
    out += ']';
    if (stored.base) {
        out += ",\"base\":";
        ok = appendNumber(out, *stored.base) && ok;
    }
    out += '}';
    // Decided only after everything is written, so a caller gets either the complete text or none.
    if (!ok) return std::nullopt;
    return out;
}

std::optional<Stored> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-numeric version falls back to -1 and is refused, as is the string "1".
    if (object.value(u"v").toDouble(-1) != 1) return std::nullopt;
    const QJsonValue strokes = object.value(u"strokes"), notes = object.value(u"notes");
    if (!strokes.isArray() || !notes.isArray()) return std::nullopt;
    Stored out;
    for (const QJsonValue& value : strokes.toArray()) {
        std::optional<SketchStroke> stroke = strokeFrom(value);
        if (!stroke) return std::nullopt;
        out.strokes.append(std::move(*stroke));
    }
    for (const QJsonValue& value : notes.toArray()) {
        std::optional<SketchNote> note = noteFrom(value);
        if (!note) return std::nullopt;
        out.notes.append(std::move(*note));
    }
    // Not checked like the lists: a base of the wrong type is read as absent, and the drawings
    // still load.
    out.base = number(object, "base");
    return out;
}

QString folder(const QString& dataDir)
{
    return dataDir + QStringLiteral("/sketches");
}

std::optional<QString> fileFor(const QString& dataDir, const QString& nodeID)
{
    // Anchored whole: "$" alone would also take a UUID with a line feed after it.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!uuid.match(nodeID).hasMatch()) return std::nullopt;
    // One spelling for the name, so that ids differing in case meet in one file even where the
    // file system tells cases apart.
    return folder(dataDir) + u'/' + nodeID.toUpper() + QStringLiteral(".json");
}

} // namespace corbelia::SketchFiles
