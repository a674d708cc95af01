/*
 * Makes new conversations and their titles, and converts turns and whole conversations to JSON and
 * back. Writing builds the text by hand from ordered fields, each value already rendered, so that
 * the key order stays as listed. Reading goes through Reader, which notes any missing or mistyped
 * value and lets the caller reject the record at the end. A key added to turnJSON or threadJSON
 * needs its counterpart in turn or thread, and as an optional one if records stored earlier are
 * still to be read.
 */
#include "coworker/CoworkerThread.h"

#include "platform/JSONWriter.h"
#include "library/NodeText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace corbelia {

CoworkerThread CoworkerThread::fresh()
{
    CoworkerThread thread;
    thread.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return thread;
}

QString conversationTitle(const QString& question)
{
    QString title = question.trimmed();
    // 60 characters stay as they are, while 61 become 57 and the ellipsis, 58 in all, so a cut
    // title loses at least four characters.
    if (characterCount(title) >= 61) title = firstCharacters(title, 57) + QStringLiteral("…");
    const QString first = firstCharacters(title, 1);
    // The rest starts after first.size() UTF-16 units, not after one, so a first character made of
    // several units is not split.
    return first.toUpper() + title.mid(first.size());
}

} // namespace corbelia

namespace corbelia::CoworkerRecords {

namespace {

// Fields as written: the key and the value's JSON text, in the records' own
// order (a QJsonObject would sort them).
using Field = std::pair<QString, QByteArray>;

QByteArray json(const QJsonValue& value)
{
    // A value the writer gives no text for becomes null, and the object around it stays
    // well-formed. On reading, null counts as absent in an optional field and fails a required
    // one.
    return JSONWriter::data(value).value_or(QByteArrayLiteral("null"));
}

// The values are copied in as they are, so each must already be JSON text; only the keys are
// quoted here.
QByteArray object(const QList<Field>& fields)
{
    QByteArray out = "{";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        JSONWriter::appendString(out, fields[i].first);
        out += ':';
        out += fields[i].second;
    }
    out += '}';
    return out;
}

QByteArray stored(Date date)
{
    // For example, 978307260 seconds since 1970 is stored as 60; Reader::date adds the same offset
    // back.
    return json(date.seconds - referenceOffset);
}

QByteArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list) array.append(s);
    return json(array);
}

QByteArray turnJSON(const CoworkerTurn& turn)
{
    QByteArray sources = "[";
    for (qsizetype i = 0; i < turn.sources.size(); ++i) {
        if (i) sources += ',';
        sources += object({{QStringLiteral("title"), json(turn.sources[i].title)},
                           {QStringLiteral("url"), json(turn.sources[i].url)}});
    }
    sources += ']';
    QList<Field> fields = {{QStringLiteral("id"), json(turn.id)},
                           {QStringLiteral("question"), json(turn.question)},
                           {QStringLiteral("answer"), json(turn.answer)}};
    // Optional fields are left out when they hold no value. An empty list in used or changed is
    // still written as [], so it reads back as an empty list and not as none.
    if (turn.status) fields.append({QStringLiteral("status"), json(*turn.status)});
    if (turn.error) fields.append({QStringLiteral("error"), json(*turn.error)});
    fields.append({QStringLiteral("done"), json(turn.done)});
    fields.append({QStringLiteral("sources"), sources});
    if (turn.used) fields.append({QStringLiteral("used"), stringArray(*turn.used)});
    if (turn.changed) fields.append({QStringLiteral("changed"), stringArray(*turn.changed)});
    if (turn.undoLog) fields.append({QStringLiteral("undoLog"), json(*turn.undoLog)});
    fields.append({QStringLiteral("undone"), json(turn.undone)});
    fields.append({QStringLiteral("at"), stored(turn.at)});
    if (turn.simulated) fields.append({QStringLiteral("simulated"), json(*turn.simulated)});
    return object(fields);
}

// A read that fails the whole record on the first missing or mistyped value.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : m_object(object) {}
    // A getter that fails returns a default and reading goes on, so the values mean nothing until
    // this has been checked after the last getter. Once m_ok is false it stays false.
    bool ok() const { return m_ok; }
    QString text(const QString& key)
    {
        const QJsonValue v = m_object.value(key);
        if (!v.isString()) m_ok = false;
        return v.toString();
    }
    bool flag(const QString& key)
    {
        const QJsonValue v = m_object.value(key);
        if (!v.isBool()) m_ok = false;
        return v.toBool();
    }
    Date date(const QString& key)
    {
        const QJsonValue v = m_object.value(key);
        if (!v.isDouble()) m_ok = false;
        return Date::fromSeconds(v.toDouble() + referenceOffset);
    }
    QJsonArray array(const QString& key)
    {
        const QJsonValue v = m_object.value(key);
        if (!v.isArray()) m_ok = false;
        return v.toArray();
    }
    // Missing and null both mean no value.
    bool absent(const QString& key) const
    {
        const QJsonValue v = m_object.value(key);
        return v.isUndefined() || v.isNull();
    }
    std::optional<QString> optionalText(const QString& key)
    {
        // Only a missing or null value is let through; one of another type, such as a number, goes
        // on to text() and fails the record.
        if (absent(key)) return std::nullopt;
        return text(key);
    }
    std::optional<bool> optionalFlag(const QString& key)
    {
        if (absent(key)) return std::nullopt;
        return flag(key);
    }
    std::optional<QStringList> optionalList(const QString& key)
    {
        if (absent(key)) return std::nullopt;
        QStringList list;
        for (const QJsonValue& v : array(key)) {
            if (!v.isString()) m_ok = false;
            list.append(v.toString());
        }
        return list;
    }

private:
    QJsonObject m_object;
    bool m_ok = true;
};

} // namespace

std::optional<CoworkerTurn> turn(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    Reader r(value.toObject());
    CoworkerTurn t;
    t.id = r.text(QStringLiteral("id"));
    t.question = r.text(QStringLiteral("question"));
    t.answer = r.text(QStringLiteral("answer"));
    t.status = r.optionalText(QStringLiteral("status"));
    t.error = r.optionalText(QStringLiteral("error"));
    t.done = r.flag(QStringLiteral("done"));
    for (const QJsonValue& s : r.array(QStringLiteral("sources"))) {
        if (!s.isObject()) return std::nullopt;
        // Each source has a Reader of its own, so its failure must be checked here: r does not
        // learn of it.
        Reader source(s.toObject());
        CoworkerTurn::WebSource w{source.text(QStringLiteral("title")), source.text(QStringLiteral("url"))};
        if (!source.ok()) return std::nullopt;
        t.sources.append(w);
    }
    t.used = r.optionalList(QStringLiteral("used"));
    t.changed = r.optionalList(QStringLiteral("changed"));
    t.undoLog = r.optionalText(QStringLiteral("undoLog"));
    t.undone = r.flag(QStringLiteral("undone"));
    t.at = r.date(QStringLiteral("at"));
    t.simulated = r.optionalFlag(QStringLiteral("simulated"));
    if (!r.ok()) return std::nullopt;
    return t;
}

QByteArray turnsJSON(const QList<CoworkerTurn>& turns)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < turns.size(); ++i) {
        if (i) out += ',';
        out += turnJSON(turns[i]);
    }
    out += ']';
    return out;
}

std::optional<QList<CoworkerTurn>> turns(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Empty text is a parse error and gives none, while "[]" gives an empty list.
    // CoworkerStore::decode treats both as no turns.
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QList<CoworkerTurn> out;
    for (const QJsonValue& v : doc.array()) {
        std::optional<CoworkerTurn> t = turn(v);
        if (!t) return std::nullopt;
        out.append(*t);
    }
    return out;
}

QByteArray threadJSON(const CoworkerThread& thread)
{
    QList<Field> fields = {{QStringLiteral("id"), json(thread.id)}, {QStringLiteral("title"), json(thread.title)}};
    if (thread.sessionID) fields.append({QStringLiteral("sessionID"), json(*thread.sessionID)});
    fields.append({QStringLiteral("turns"), turnsJSON(thread.turns)});
    fields.append({QStringLiteral("lastAt"), stored(thread.lastAt)});
    if (thread.aboutID) fields.append({QStringLiteral("aboutID"), json(*thread.aboutID)});
    return object(fields);
}

std::optional<CoworkerThread> thread(const QByteArray& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // Text that does not parse gives a null document, which is not an object, so this one test
    // covers both cases.
    if (!doc.isObject()) return std::nullopt;
    Reader r(doc.object());
    CoworkerThread t;
    t.id = r.text(QStringLiteral("id"));
    t.title = r.text(QStringLiteral("title"));
    t.sessionID = r.optionalText(QStringLiteral("sessionID"));
    for (const QJsonValue& v : r.array(QStringLiteral("turns"))) {
        // The qualified name is needed: the variable being declared hides the function turn.
        std::optional<CoworkerTurn> turn = CoworkerRecords::turn(v);
        if (!turn) return std::nullopt;
        t.turns.append(*turn);
    }
    t.lastAt = r.date(QStringLiteral("lastAt"));
    t.aboutID = r.optionalText(QStringLiteral("aboutID"));
    if (!r.ok()) return std::nullopt;
    return t;
}

} // namespace corbelia::CoworkerRecords
