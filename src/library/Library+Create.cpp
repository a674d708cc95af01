// The order keys that sort siblings, the one statement that writes whole
// node rows, and the free spot below a canvas's cards.

#include "library/Library.h"
#include "library/OrderKeys.h"

#include "platform/Log.h"
#include "library/CardGeometry.h"
#include "library/SQLite.h"
#include "platform/MainThread.h"

#include <QDir>
#include <algorithm>

namespace corbelia {

namespace {

const QString orderDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

} // namespace

QString orderKeyAfter(const std::optional<QString>& lower)
{
    if (!lower || lower->isEmpty()) return QStringLiteral("a0");
    const QString& key = *lower;
    const char16_t head = key[0].unicode();
    qsizetype n = 0;
    if (head >= u'a' && head <= u'z')
        n = head - u'a';
    else if (head >= u'A' && head <= u'Z')
        n = u'Z' - head;
    else
        return key + u'V';
    if (key.size() < n + 2) return key + u'V';
    QString digits = key.mid(1, n + 1);
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const qsizetype place = std::max<qsizetype>(0, orderDigits.indexOf(digits[i]));
        if (place + 1 < orderDigits.size()) {
            digits[i] = orderDigits[place + 1];
            return QChar(head) + digits;
        }
        digits[i] = u'0';
    }
    if (head == u'Z') return QStringLiteral("a0");
    if (head == u'z') return key + u'V'; // the largest integer part cannot grow
    const char16_t next = head + 1;
    if (next > u'a' && next <= u'z')
        digits += u'0';
    else
        digits.chop(1);
    return QChar(next) + digits;
}

QString Library::nextOrderKey(const std::optional<QString>& parent) const
{
    std::optional<QByteArray> greatest;
    QString key;
    auto list = m_children.constFind(parent.value_or(QString()));
    if (list != m_children.constEnd()) {
        for (const QString& id : *list) {
            const Node* n = nodePtr(id);
            if (!n) continue;
            const QByteArray bytes = n->position.toUtf8();
            if (!greatest || bytes > *greatest) {
                greatest = bytes;
                key = n->position;
            }
        }
    }
    return orderKeyAfter(greatest ? std::optional<QString>(key) : std::nullopt);
}


void Library::insertNodeRows(std::span<const Node> nodes, SQLite& db)
{
    FileArrivals::writeArrivalRows(nodes, {}, db);
}

namespace {

// The card height the layout assumes for a node, in points.
double cardHeight(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder:
        return 176;
    case NodeKind::link:
        return 150;
    case NodeKind::page:
        return 224;
    case NodeKind::file:
        break;
    }
    if (!node.isImage()) return 224;
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return CardGeometry::size(static_cast<double>(*node.width) / *node.height).height();
    const auto measured = CardGeometry::measuredSizes().constFind(node.id);
    if (measured != CardGeometry::measuredSizes().constEnd()) return measured->height();
    CardGeometry::measure(node);
    return 224;
}

} // namespace

QPointF Library::freeSpot(const std::optional<QString>& below) const
{
    const QList<Node> cards = children(below);
    if (cards.isEmpty()) return QPointF(0, 0);
    double x = cards.front().x;
    std::optional<double> bottom;
    for (const Node& card : cards) {
        x = std::min(x, card.x);
        const double edge = card.y + cardHeight(card) / 2;
        bottom = bottom ? std::max(*bottom, edge) : edge;
    }
    return QPointF(x, *bottom + 28 + 132); // a gap, then half a grid row
}

} // namespace corbelia
