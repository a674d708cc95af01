// Steps as their stored JSON text, the ids a change touches and the short
// summaries of the history line. The JSON is a stored format: rows written by
// earlier runs are read back at launch.

#include "library/UndoJournal.h"

#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace corbelia {

namespace {

using Change = UndoJournal::Change;
using Place = UndoJournal::Place;
template <typename T>
using Pair = UndoJournal::Pair<T>;

// The kind names, in the order of the variant's alternatives.
const char* const kindNames[] = {"made",     "trashed", "restored", "renamed",       "colored",  "moved",
                                 "placed",   "fans",    "fileEdit", "finderVersion", "coworker", "notes"};
// This catches a missing or extra name, not a swapped one. kindName() and readChange() both use a
// name's position as the variant index, so a new kind must take the same place in the variant, in
// this list and in the switch. Changing a name leaves rows already stored under the old one
// unreadable.
static_assert(std::size(kindNames) == std::variant_size_v<Change>);

// Merges a set of lambdas into one callable for std::visit, which picks the lambda by the
// alternative held. An alternative without a matching lambda fails to compile, so a new kind of
// change cannot be forgotten in the visits below.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// ---- Writing ----

struct Finite {
    // Only ever goes from true to false, so one bad number anywhere in a step is still known at
    // the end.
    bool ok = true;
    // Hands the value back unchanged, so a number can be checked in the middle of the expression
    // that stores it.
    double operator()(double v)
    {
        // JSON has no notation for NaN or infinity, so such a number could not be read back.
        if (!std::isfinite(v)) ok = false;
        return v;
    }
};

// Both keys are written even when a side is null, because pairAt() refuses a pair that lacks one.
QJsonObject pairObject(const QJsonValue& from, const QJsonValue& to)
{
    return {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
}

QJsonObject placeObject(const Place& place, Finite& finite)
{
    QJsonObject object{{QStringLiteral("x"), finite(place.x)},
                       {QStringLiteral("y"), finite(place.y)},
                       {QStringLiteral("position"), place.position}};
    // A place without a parent has no such key, which readPlace() reads back as none.
    if (place.parent) object.insert(QStringLiteral("parent"), *place.parent);
    return object;
}

// The order matters, x first: readPoint() goes by position and refuses an array that does not hold
// exactly two numbers.
QJsonArray pointArray(const QPointF& point, Finite& finite)
{
    return {finite(point.x()), finite(point.y())};
}

QJsonValue fanValue(const std::optional<StoredFan>& fan, Finite& finite)
{
    // Null stands for having no fan on this side. Leaving the side out would make the stored pair
    // unreadable.
    if (!fan) return QJsonValue(QJsonValue::Null);
    // The three results are dropped on purpose: toJSON() builds its own object, so these calls
    // serve only to note a number that cannot be stored.
    finite(fan->x);
    finite(fan->y);
    finite(fan->createdAt);
    return fan->toJSON();
}

// The hash has no fixed order, but QJsonObject keeps its keys sorted, so the order of the walk
// does not show in the result.
template <typename V, typename F>
QJsonObject mapObject(const QHash<QString, V>& map, F value)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), value(it.value()));
    return object;
}

// Builds what stands under the kind's name: the main value as "_0", a second one as "_1", further
// fields by their own names. Renaming item "a" from "Old" to "New" gives
// {"_0":"a","_1":{"from":"Old","to":"New"}}, which encode() puts under "renamed". readChange()
// must look for the same keys.
QJsonObject innerObject(const Change& change, Finite& finite)
{
    const QString k0 = QStringLiteral("_0");
    const QString k1 = QStringLiteral("_1");
    return std::visit(
        Overloaded{
            [&](const UndoJournal::Made& c) { return QJsonObject{{k0, QJsonArray::fromStringList(c.ids)}}; },
            [&](const UndoJournal::Trashed& c) {
                return QJsonObject{{k0, mapObject(c.moments, [&](Date d) { return QJsonValue(finite(d.seconds)); })}};
            },
            [&](const UndoJournal::Restored& c) {
                return QJsonObject{{k0, mapObject(c.moments, [&](Date d) { return QJsonValue(finite(d.seconds)); })}};
            },
            [&](const UndoJournal::Renamed& c) {
                return QJsonObject{{k0, c.id}, {k1, pairObject(c.title.from, c.title.to)}};
            },
            [&](const UndoJournal::Colored& c) {
                return QJsonObject{
                    {k0, mapObject(c.colors, [](const Pair<QString>& p) { return pairObject(p.from, p.to); })}};
            },
            [&](const UndoJournal::Moved& c) {
                return QJsonObject{{k0, mapObject(c.places, [&](const Pair<Place>& p) {
                                        return pairObject(placeObject(p.from, finite), placeObject(p.to, finite));
                                    })}};
            },
            [&](const UndoJournal::Placed& c) {
                return QJsonObject{{k0, mapObject(c.points, [&](const Pair<QPointF>& p) {
                                        return pairObject(pointArray(p.from, finite), pointArray(p.to, finite));
                                    })}};
            },
            [&](const UndoJournal::Fans& c) {
                return QJsonObject{{k0, mapObject(c.fans, [&](const Pair<std::optional<StoredFan>>& p) {
                                        return pairObject(fanValue(p.from, finite), fanValue(p.to, finite));
                                    })}};
            },
            [&](const UndoJournal::FileEdit& c) {
                QJsonObject object{{k0, c.id}, {QStringLiteral("version"), c.version}};
                // Without a stamp the key is left out, and after reading back lookAtFile() skips
                // its comparison of modification times.
                if (c.stamp) object.insert(QStringLiteral("stamp"), finite(*c.stamp));
                return object;
            },
            [&](const UndoJournal::FinderVersion& c) {
                QJsonObject object{{k0, c.id},
                                   {QStringLiteral("copy"), c.copy},
                                   {QStringLiteral("original"), c.original},
                                   {QStringLiteral("title"), c.title}};
                // The bookmark is raw bytes, which a JSON string cannot hold as they are. Base64
                // text is plain ASCII, so the Latin-1 conversion loses nothing.
                if (c.bookmark)
                    object.insert(QStringLiteral("bookmark"), QString::fromLatin1(c.bookmark->toBase64()));
                return object;
            },
            [&](const UndoJournal::Coworker& c) { return QJsonObject{{k0, c.turnID}}; },
            [&](const UndoJournal::Notes& c) {
                return QJsonObject{{k0, c.id}, {k1, pairObject(c.text.from, c.text.to)}};
            },
        },
        change);
}

// ---- Reading ----

struct Failure {
    // Carries the reason from any depth of the readers up to decode(), which catches this type
    // alone and turns it into an empty result.
    QString message;
};

// Does not return, so the code after a failed check can rely on the condition it tested.
[[noreturn]] void fail(const QString& message)
{
    throw Failure{message};
}

// Refuses a missing key but lets null through. The type check that follows then turns null away,
// except in readFan(), where null has a meaning.
QJsonValue required(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) fail(QStringLiteral("No value associated with key \"") + key + u'"');
    return value;
}

// Qt's toObject() answers a wrong type with an empty object, which would pass for valid data, so
// the type is checked first. asString() and asNumber() guard against an empty string and a zero in
// the same way.
QJsonObject asObject(const QJsonValue& value, const QString& what)
{
    if (!value.isObject()) fail(QStringLiteral("Expected an object for ") + what);
    return value.toObject();
}

QString asString(const QJsonValue& value, const QString& what)
{
    if (!value.isString()) fail(QStringLiteral("Expected a string for ") + what);
    return value.toString();
}

double asNumber(const QJsonValue& value, const QString& what)
{
    // Whole numbers pass as well, since JSON has a single number type.
    if (!value.isDouble()) fail(QStringLiteral("Expected a number for ") + what);
    return value.toDouble();
}

QString stringAt(const QJsonObject& object, const QString& key)
{
    return asString(required(object, key), key);
}

// Missing and null both read as none.
std::optional<QJsonValue> optionalAt(const QJsonObject& object, const QString& key)
{
    // Only absence is forgiven here: a value of the wrong type is returned and fails in the
    // caller's own check.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    return value;
}

// T appears in no parameter, so callers must name it. The braces evaluate from left to right: when
// both sides are missing, the message names "from".
template <typename T, typename F>
Pair<T> pairAt(const QJsonValue& value, const QString& what, F side)
{
    const QJsonObject object = asObject(value, what);
    return {side(required(object, QStringLiteral("from"))), side(required(object, QStringLiteral("to")))};
}

// Reads the map that mapObject() wrote under "_0". An empty object gives an empty map, while one
// entry that cannot be read gives up the whole map, because the exception leaves the loop.
template <typename T, typename F>
QHash<QString, T> mapAt(const QJsonObject& inner, F value)
{
    const QJsonObject object = asObject(required(inner, QStringLiteral("_0")), QStringLiteral("_0"));
    QHash<QString, T> map;
    for (auto it = object.begin(); it != object.end(); ++it) map.insert(it.key(), value(it.value()));
    return map;
}

Place readPlace(const QJsonValue& value)
{
    const QJsonObject object = asObject(value, QStringLiteral("a place"));
    Place place;
    if (std::optional<QJsonValue> parent = optionalAt(object, QStringLiteral("parent")))
        place.parent = asString(*parent, QStringLiteral("parent"));
    place.x = asNumber(required(object, QStringLiteral("x")), QStringLiteral("x"));
    place.y = asNumber(required(object, QStringLiteral("y")), QStringLiteral("y"));
    place.position = stringAt(object, QStringLiteral("position"));
    return place;
}

QPointF readPoint(const QJsonValue& value)
{
    // For anything but an array this yields an empty one, so nothing is read from it before the
    // check below. [1.5, 2] becomes the point (1.5, 2), while [1] and [1, 2, 3] are refused.
    const QJsonArray array = value.toArray();
    if (!value.isArray() || array.size() != 2) fail(QStringLiteral("Expected a point of two numbers"));
    return {asNumber(array[0], QStringLiteral("x")), asNumber(array[1], QStringLiteral("y"))};
}

// Keeps two cases apart: null is a valid side without a fan, whereas an object that StoredFan
// cannot read fails the whole step.
std::optional<StoredFan> readFan(const QJsonValue& value)
{
    if (value.isNull()) return std::nullopt;
    std::optional<StoredFan> fan = StoredFan::fromJSON(asObject(value, QStringLiteral("a fan")));
    if (!fan) fail(QStringLiteral("Expected a fan record"));
    return fan;
}

QString readString(const QJsonValue& value)
{
    return asString(value, QStringLiteral("a pair side"));
}

// The kind is a position in kindNames, so the case numbers must follow that list and the variant.
// A wrong number would read one kind's data as another's.
Change readChange(int kind, const QJsonObject& inner)
{
    const QString k0 = QStringLiteral("_0");
    const QString k1 = QStringLiteral("_1");
    // A lambda rather than a value, so that "_0" is read as a map of times only for the kinds that
    // hold one. Read up front, it would throw for kinds whose "_0" is a string or an array.
    const auto moments = [&] {
        return mapAt<Date>(inner, [](const QJsonValue& v) { return Date{asNumber(v, QStringLiteral("a time"))}; });
    };
    const auto textPair = [&] { return pairAt<QString>(required(inner, k1), k1, readString); };
    switch (kind) {
    case 0: {
        const QJsonValue list = required(inner, k0);
        if (!list.isArray()) fail(QStringLiteral("Expected an array for _0"));
        UndoJournal::Made made;
        // The ids keep their stored order and any repeats. One that is not a string fails the
        // whole change.
        for (const QJsonValue& id : list.toArray()) made.ids.push_back(asString(id, QStringLiteral("an id")));
        return made;
    }
    case 1: return UndoJournal::Trashed{moments()};
    case 2: return UndoJournal::Restored{moments()};
    case 3: return UndoJournal::Renamed{stringAt(inner, k0), textPair()};
    case 4:
        return UndoJournal::Colored{mapAt<Pair<QString>>(
            inner, [](const QJsonValue& v) { return pairAt<QString>(v, QStringLiteral("a colour"), readString); })};
    case 5:
        return UndoJournal::Moved{mapAt<Pair<Place>>(
            inner, [](const QJsonValue& v) { return pairAt<Place>(v, QStringLiteral("a move"), readPlace); })};
    case 6:
        return UndoJournal::Placed{mapAt<Pair<QPointF>>(
            inner, [](const QJsonValue& v) { return pairAt<QPointF>(v, QStringLiteral("a placing"), readPoint); })};
    case 7:
        return UndoJournal::Fans{mapAt<Pair<std::optional<StoredFan>>>(inner, [](const QJsonValue& v) {
            return pairAt<std::optional<StoredFan>>(v, QStringLiteral("a fan change"), readFan);
        })};
    case 8: {
        UndoJournal::FileEdit edit{stringAt(inner, k0), stringAt(inner, QStringLiteral("version")), std::nullopt};
        if (std::optional<QJsonValue> stamp = optionalAt(inner, QStringLiteral("stamp")))
            edit.stamp = asNumber(*stamp, QStringLiteral("stamp"));
        return edit;
    }
    case 9: {
        UndoJournal::FinderVersion version{stringAt(inner, k0), stringAt(inner, QStringLiteral("copy")),
                                           stringAt(inner, QStringLiteral("original")), std::nullopt,
                                           stringAt(inner, QStringLiteral("title"))};
        if (std::optional<QJsonValue> bookmark = optionalAt(inner, QStringLiteral("bookmark"))) {
            // With this option a character outside the Base64 alphabet is an error. By default Qt
            // skips such characters and would return different bytes without a word.
            const auto decoded = QByteArray::fromBase64Encoding(
                asString(*bookmark, QStringLiteral("bookmark")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) fail(QStringLiteral("Expected Base64 text for bookmark"));
            version.bookmark = *decoded;
        }
        return version;
    }
    case 10: return UndoJournal::Coworker{stringAt(inner, k0)};
    // Position 11, the notes. readChangeObject() passes only positions from the name list, so no
    // other number arrives here.
    default: return UndoJournal::Notes{stringAt(inner, k0), textPair()};
    }
}

// Finds the kind by looking for each known name among the keys. Unknown keys are not counted:
// "made" beside an unknown key still reads as made, while no known name, or two, is refused.
Change readChangeObject(const QJsonValue& value)
{
    const QJsonObject object = asObject(value, QStringLiteral("a change"));
    int kind = -1;
    int found = 0;
    // Runs to the end even after a match, since a second known name has to be noticed.
    for (int k = 0; k < static_cast<int>(std::size(kindNames)); ++k) {
        if (!object.contains(QLatin1String(kindNames[k]))) continue;
        kind = k;
        ++found;
    }
    // Also keeps the starting kind of -1 from being used as an index below.
    if (found != 1) fail(QStringLiteral("Invalid number of keys found, expected one."));
    const QString name = QLatin1String(kindNames[kind]);
    return readChange(kind, asObject(object.value(name), name));
}

} // namespace

QString UndoJournal::kindName(const Change& change)
{
    return QLatin1String(kindNames[change.index()]);
}

// Kinds stored as a hash list their ids in no fixed order, made items in the order of their list.
// A coworker change names no ids, so its list is empty.
QStringList UndoJournal::ids(const Change& change)
{
    return std::visit(Overloaded{
                          [](const Made& c) { return c.ids; },
                          [](const Trashed& c) { return c.moments.keys(); },
                          [](const Restored& c) { return c.moments.keys(); },
                          [](const Renamed& c) { return QStringList{c.id}; },
                          [](const Colored& c) { return c.colors.keys(); },
                          [](const Moved& c) { return c.places.keys(); },
                          [](const Placed& c) { return c.points.keys(); },
                          [](const Fans& c) {
                              QStringList out;
                              // The prefix tells a fan's id from an item's in the same list: fan
                              // "7" comes out as "fan:7", item "7" as "7".
                              for (const QString& id : c.fans.keys()) out.push_back(QStringLiteral("fan:") + id);
                              return out;
                          },
                          [](const FileEdit& c) { return QStringList{c.id}; },
                          [](const FinderVersion& c) { return QStringList{c.id}; },
                          [](const Coworker&) { return QStringList{}; },
                          [](const Notes& c) { return QStringList{c.id}; },
                      },
                      change);
}

// Kinds that hold several entries give their number, such as "trashed 3". A file edit gives the
// last part of its version path, so "a/b/c.txt" shows as "fileEdit c.txt". A coworker change gives
// the first eight characters of its turn id, or all of a shorter one.
QString UndoJournal::summary(const Change& change)
{
    const QString kind = kindName(change);
    const auto counted = [&](qsizetype n) { return kind + u' ' + QString::number(n); };
    return std::visit(Overloaded{
                          [&](const Made& c) { return counted(c.ids.size()); },
                          [&](const Trashed& c) { return counted(c.moments.size()); },
                          [&](const Restored& c) { return counted(c.moments.size()); },
                          [&](const Renamed& c) { return kind + u' ' + c.title.from + u'→' + c.title.to; },
                          [&](const Colored& c) { return counted(c.colors.size()); },
                          [&](const Moved& c) { return counted(c.places.size()); },
                          [&](const Placed& c) { return counted(c.points.size()); },
                          [&](const Fans& c) { return counted(c.fans.size()); },
                          [&](const FileEdit& c) { return kind + u' ' + c.version.section(u'/', -1); },
                          [&](const FinderVersion&) { return kind; },
                          [&](const Coworker& c) { return kind + u' ' + c.turnID.left(8); },
                          [&](const Notes&) { return kind; },
                      },
                      change);
}

// Gives either the full text or nothing: a single NaN or infinity in the step means no JSON at
// all.
std::optional<QByteArray> UndoJournal::encode(const Step& step)
{
    Finite finite;
    QJsonArray changes;
    // Each change becomes an object with a single key, its kind name, which is the form
    // readChangeObject() looks for. The array keeps the order of the changes.
    for (const Change& change : step.changes) changes.append(QJsonObject{{kindName(change), innerObject(change, finite)}});
    QJsonObject object{{QStringLiteral("name"), step.name},
                       {QStringLiteral("at"), finite(step.at)},
                       {QStringLiteral("changes"), changes}};
    // A glide of false is written and reads back as false. Only an unset one is left out.
    if (step.glide) object.insert(QStringLiteral("glide"), *step.glide);
    // Must come after everything has been built, since the one Finite passes through every number
    // above.
    if (!finite.ok) return std::nullopt;
    return JSONWriter::data(object);
}

// Reads a step whole or not at all: one change that cannot be read discards the others with it.
// The reason goes to why, which may be null and is left untouched on success.
std::optional<UndoJournal::Step> UndoJournal::decode(const QByteArray& json, QString* why)
{
    try {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError) fail(error.errorString());
        // Valid JSON may also be an array at the top, for which object() would give an empty
        // object and a misleading message about a missing name.
        if (!document.isObject()) fail(QStringLiteral("Expected an object for the step"));
        const QJsonObject object = document.object();
        Step step;
        step.name = stringAt(object, QStringLiteral("name"));
        step.at = asNumber(required(object, QStringLiteral("at")), QStringLiteral("at"));
        const QJsonValue changes = required(object, QStringLiteral("changes"));
        if (!changes.isArray()) fail(QStringLiteral("Expected an array for changes"));
        for (const QJsonValue& change : changes.toArray()) step.changes.push_back(readChangeObject(change));
        // Missing or null leaves glide unset, but a value such as 1 or "true" fails the step,
        // because toBool() would read it as false.
        if (std::optional<QJsonValue> glide = optionalAt(object, QStringLiteral("glide"))) {
            if (!glide->isBool()) fail(QStringLiteral("Expected a boolean for glide"));
            step.glide = glide->toBool();
        }
        return step;
    } catch (const Failure& failure) {
        if (why) *why = failure.message;
        return std::nullopt;
    }
}

} // namespace corbelia
