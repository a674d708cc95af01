/*
 * Works on the stored JSON tree of a page: flattens nodes to text, compares block lists, merges
 * three versions of a document and puts kept JSON texts back into written output. mergeDocuments()
 * hands the content lists to merge(), which runs difference() for each side against the common
 * base and combines the two changed stretches. Kept works in two steps: add() stores a raw text
 * and returns a placeholder object, and restore() later swaps that placeholder for the text in the
 * serialised JSON.
 */
#include "pages/document/PageDocument.h"

#include "pages/document/PageJSON.h"

#include <QUuid>

namespace corbelia {

const QString& PageDocument::emptyDocumentJSON()
{
    static const QString text = QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"}]})");
    return text;
}

const QJsonObject& PageDocument::linkMarkAttrs()
{
    static const QJsonObject attrs{
        {QStringLiteral("target"), QStringLiteral("_blank")},
        {QStringLiteral("rel"), QStringLiteral("noopener noreferrer nofollow")},
        {QStringLiteral("class"), QStringLiteral("text-accent-blue underline underline-offset-2")},
        {QStringLiteral("title"), QJsonValue::Null},
    };
    return attrs;
}

// Recurses depth first. A node with its own text string yields just that; others join their
// children with a separator chosen by type, so a row with cells a and b gives a, a tab, b. Types
// not listed, such as a paragraph, join with nothing, which keeps a word split by marks whole.
QString PageDocument::text(const QJsonObject& node)
{
    const QJsonValue own = node.value(QStringLiteral("text"));
    if (own.isString()) return own.toString();
    const QJsonArray children = PageJSON::content(node);
    const QString type = PageJSON::type(node);
    QString separator;
    if (type == u"tableRow") separator = QStringLiteral("\t");
    else if (type == u"tableCell" || type == u"tableHeader") separator = QStringLiteral(" ");
    else if (type == u"table" || type == u"bulletList" || type == u"orderedList" || type == u"taskList" ||
             type == u"listItem" || type == u"taskItem" || type == u"blockquote" || type == u"doc")
        separator = QStringLiteral("\n");
    QString out;
    bool first = true;
    for (const QJsonValue& child : children) {
        if (!first) out += separator;
        first = false;
        out += text(child.toObject());
    }
    return out;
}

std::optional<QJsonObject> PageDocument::attrs(const QString& json)
{
    std::optional<QJsonObject> doc = PageJSON::parseObject(json);
    if (!doc) return std::nullopt;
    const QJsonValue a = doc->value(QStringLiteral("attrs"));
    if (!a.isObject()) return std::nullopt;
    return a.toObject();
}

// Trims equal blocks from both ends; what is left between is the changed stretch. For a = [A, B,
// C] and b = [A, X, Y, C] the prefix is 1, s is 1 and the result is {1, 2, 3}: B became X, Y.
PageDocument::Difference PageDocument::difference(const QJsonArray& a, const QJsonArray& b)
{
    const qsizetype na = a.size();
    const qsizetype nb = b.size();
    qsizetype prefix = 0;
    while (prefix < na && prefix < nb && a.at(prefix) == b.at(prefix)) ++prefix;
    // Adding prefix to the bounds stops the suffix from claiming blocks the prefix already took.
    // From [A] to [A, A] s stays 0 and the result is {1, 1, 2}, an insertion at the end.
    qsizetype s = 0;
    while (prefix + s < na && prefix + s < nb && a.at(na - 1 - s) == b.at(nb - 1 - s)) ++s;
    return {prefix, na - s, nb - s};
}

namespace {
QJsonArray slice(const QJsonArray& array, qsizetype from, qsizetype to)
{
    QJsonArray out;
    from = std::max<qsizetype>(from, 0);
    to = std::min<qsizetype>(to, array.size());
    for (qsizetype i = from; i < to; ++i) out.append(array.at(i));
    return out;
}
void appendAll(QJsonArray& out, const QJsonArray& more)
{
    for (const QJsonValue& v : more) out.append(v);
}
} // namespace

std::optional<QJsonArray> PageDocument::merge(const QJsonArray& base, const QJsonArray& mine,
                                              const QJsonArray& theirs)
{
    const Difference d1 = difference(base, mine);
    const Difference d2 = difference(base, theirs);
    const qsizetype p1 = d1.prefix, b1 = d1.aEnd, m1 = d1.bEnd;
    const qsizetype p2 = d2.prefix, b2 = d2.aEnd, t2 = d2.bEnd;
    if (p1 >= b1 && p1 >= m1) return theirs;
    if (p2 >= b2 && p2 >= t2) return mine;
    // Blocks after my change sit this far from their place in base. With base [A, B, C], mine [A,
    // X, Y, B, C] and theirs [A, B, Z], growth is 2 and p2 is 2: mine up to 4, then Z, then mine
    // from 5 gives [A, X, Y, B, Z].
    const qsizetype growth = m1 - b1;
    if (p2 >= b1) {
        QJsonArray out = slice(mine, 0, p2 + growth);
        appendAll(out, slice(theirs, p2, t2));
        appendAll(out, slice(mine, b2 + growth, mine.size()));
        return out;
    }
    // Their change ends at or before the start of mine, so mine still has base's indexes up to b2
    // and needs no shift.
    if (p1 >= b2) {
        QJsonArray out = slice(mine, 0, p2);
        appendAll(out, slice(theirs, p2, t2));
        appendAll(out, slice(mine, b2, mine.size()));
        return out;
    }
    if (mine == theirs) return mine;
    return std::nullopt;
}

std::optional<QJsonObject> PageDocument::mergeDocuments(const QJsonObject& base, const QJsonObject& mine,
                                                        const QJsonObject& theirs)
{
    const QString contentKey = QStringLiteral("content");
    const std::optional<QJsonArray> content =
        merge(base.value(contentKey).toArray(), mine.value(contentKey).toArray(), theirs.value(contentKey).toArray());
    if (!content) return std::nullopt;
    QJsonObject merged = theirs;
    merged.insert(contentKey, *content);
    const QString attrsKey = QStringLiteral("attrs");
    // A missing key reads as undefined, so adding or removing attrs counts as a change too.
    if (mine.value(attrsKey) != base.value(attrsKey)) {
        if (mine.contains(attrsKey))
            merged.insert(attrsKey, mine.value(attrsKey));
        else
            merged.remove(attrsKey);
    }
    return merged;
}

const QString& PageDocument::Kept::marker()
{
    static const QString value = QStringLiteral("corbelia.kept.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return value;
}

QJsonObject PageDocument::Kept::add(const QString& raw)
{
    m_raws.append(raw);
    return QJsonObject{{marker(), static_cast<qint64>(m_raws.size() - 1)}};
}

QString PageDocument::Kept::restore(const QString& json) const
{
    if (m_raws.isEmpty()) return json;
    const QByteArray s = json.toUtf8();
    // Matches compact JSON only, with no white space inside the placeholder. Within a JSON string
    // the quote would be escaped, so page text that quotes a placeholder does not match.
    const QByteArray pattern = "{\"" + marker().toUtf8() + "\":";
    std::vector<QByteArray> raws;
    qsizetype total = s.size();
    for (const QString& raw : m_raws) {
        raws.push_back(raw.toUtf8());
        total += raws.back().size();
    }
    QByteArray out;
    out.reserve(total);
    qsizetype copied = 0;
    qsizetype at = 0;
    while (true) {
        const qsizetype found = s.indexOf(pattern, at);
        if (found < 0) break;
        qsizetype i = found + pattern.size();
        if (i >= s.size()) break;
        quint64 index = 0;
        bool overflow = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (index > 1000000000ull) overflow = true;
            index = index * 10 + static_cast<quint64>(s[i] - '0');
            ++i;
        }
        if (!overflow && i < s.size() && s[i] == '}' && index < raws.size()) {
            // The search runs over s, not out, so a raw text that itself contains the pattern is
            // not expanded again.
            out += s.mid(copied, found - copied);
            out += raws[index];
            copied = i + 1;
            at = i + 1;
        } else {
            at = found + 1;
        }
    }
    out += s.mid(copied);
    return QString::fromUtf8(out);
}

} // namespace corbelia
