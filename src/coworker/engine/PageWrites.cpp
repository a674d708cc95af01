#include "coworker/engine/PageWrites.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "pages/document/PageMarkdown.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace corbelia {

namespace {

bool isEmptyParagraph(const QJsonValue& value)
{
    const QJsonObject block = value.toObject();
    return block.value(QStringLiteral("type")).toString() == QLatin1String("paragraph") &&
           block.value(QStringLiteral("content")).toArray().isEmpty();
}

// Where `changed` differs from `base`: the blocks alike at the start, and
// those alike at the end (never counting a block twice).
struct Span {
    qsizetype head = 0;
    qsizetype tail = 0;
};

Span changedSpan(const QJsonArray& base, const QJsonArray& changed)
{
    Span span;
    const qsizetype shorter = std::min(base.size(), changed.size());
    while (span.head < shorter && base.at(span.head) == changed.at(span.head)) ++span.head;
    while (span.tail < shorter - span.head &&
           base.at(base.size() - 1 - span.tail) == changed.at(changed.size() - 1 - span.tail))
        ++span.tail;
    return span;
}

void appendRange(QJsonArray& to, const QJsonArray& from, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) to.append(from.at(i));
}

} // namespace

std::optional<QJsonObject> mergedOver(const QJsonObject& base, const QJsonObject& ours, const QJsonObject& theirs)
{
    const QString contentKey = QStringLiteral("content");
    const QJsonArray b = base.value(contentKey).toArray();
    const QJsonArray o = ours.value(contentKey).toArray();
    const QJsonArray t = theirs.value(contentKey).toArray();
    const Span our = changedSpan(b, o);
    const Span their = changedSpan(b, t);
    // In base's blocks, ours changed [ourBegin, ourEnd) and theirs
    // [theirBegin, theirEnd).
    const qsizetype ourBegin = our.head, ourEnd = b.size() - our.tail;
    const qsizetype theirBegin = their.head, theirEnd = b.size() - their.tail;
    const bool ourSame = o == b, theirSame = t == b;
    QJsonArray blocks;
    if (theirSame) {
        blocks = o;
    } else if (ourSame) {
        blocks = t;
    } else if (ourEnd <= theirBegin) {
        appendRange(blocks, o, 0, o.size() - our.tail);
        appendRange(blocks, b, ourEnd, theirBegin);
        appendRange(blocks, t, theirBegin, t.size());
    } else if (theirEnd <= ourBegin) {
        appendRange(blocks, t, 0, t.size() - their.tail);
        appendRange(blocks, b, theirEnd, ourBegin);
        appendRange(blocks, o, ourBegin, o.size());
    } else {
        return std::nullopt;
    }
    QJsonObject merged = theirs;
    merged.insert(contentKey, blocks);
    const QString attrsKey = QStringLiteral("attrs");
    if (ours.value(attrsKey) != base.value(attrsKey)) {
        if (ours.contains(attrsKey))
            merged.insert(attrsKey, ours.value(attrsKey));
        else
            merged.remove(attrsKey);
    }
    return merged;
}

std::optional<QString> pageJSON(const QJsonObject& made, const QJsonObject& current, bool replace, bool prepend,
                                bool tidyEnd)
{
    QJsonArray old = current.value(QStringLiteral("content")).toArray();
    const QJsonArray added = made.value(QStringLiteral("content")).toArray();
    if (prepend) {
        if (old.size() == 1 && isEmptyParagraph(old.at(0))) old = QJsonArray();
        QJsonArray blocks = added;
        for (const QJsonValue& value : old) blocks.append(value);
        QJsonObject doc = current;
        doc.insert(QStringLiteral("type"), QStringLiteral("doc"));
        doc.insert(QStringLiteral("content"), blocks);
        return JSONWriter::string(doc);
    }
    if (replace) {
        QJsonObject doc = made;
        if (current.contains(QStringLiteral("attrs"))) doc.insert(QStringLiteral("attrs"), current.value(QStringLiteral("attrs")));
        doc.insert(QStringLiteral("content"), CoworkerPrompt::restorePictures(added, current));
        return JSONWriter::string(doc);
    }
    if (tidyEnd && !old.isEmpty() && isEmptyParagraph(old.last())) old.removeLast();
    for (const QJsonValue& value : added) old.append(value);
    QJsonObject doc = current;
    doc.insert(QStringLiteral("type"), QStringLiteral("doc"));
    doc.insert(QStringLiteral("content"), old);
    return JSONWriter::string(doc);
}

} // namespace corbelia
