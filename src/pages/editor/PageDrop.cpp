/*
 * Draws the line that marks a drop position and builds the embed JSON for a library item, whose
 * link comes from itemHref().
 */
#include "pages/editor/PageDrop.h"

#include "library/NodeKind.h"

#include <QJsonValue>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace corbelia {

PageDropLine::PageDropLine(QWidget* parent)
    : QWidget(parent) {
    // Mouse events pass through to the widget beneath, so the line cannot get in the pointer's
    // way.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void PageDropLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 1.5, 1.5);
    p.fillPath(path, QColor(0, 113, 227));
}

QString itemHref(const Node& item, const Space& space) {
    // A slash is not among the characters left as they are, so a slug "a b/c" becomes "a%20b%2Fc"
    // and stays one path segment.
    QString slug = QString::fromLatin1(QUrl::toPercentEncoding(space.slug, "!$&'()*+,;=:@-._~"));
    if (slug.isEmpty()) slug = space.slug;
    return QStringLiteral("/s/") + slug + QStringLiteral("/n/") + item.id;
}

QJsonObject embedNode(const Node& item, const std::optional<Space>& space) {
    QJsonObject attrs;
    attrs.insert(QStringLiteral("id"), item.id);
    attrs.insert(QStringLiteral("kind"), toText(item.kind));
    attrs.insert(QStringLiteral("label"), item.title.isEmpty() ? QStringLiteral("Corbelia") : item.title);
    // A missing icon or space is written as null, so the key is present either way.
    attrs.insert(QStringLiteral("icon"), item.icon ? QJsonValue(*item.icon) : QJsonValue(QJsonValue::Null));
    attrs.insert(QStringLiteral("href"), space ? QJsonValue(itemHref(item, *space)) : QJsonValue(QJsonValue::Null));
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("embed")}, {QStringLiteral("attrs"), attrs}};
}

} // namespace corbelia
