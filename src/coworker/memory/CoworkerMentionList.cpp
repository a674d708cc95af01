#include "coworker/memory/CoworkerMentionList.h"

#include "coworker/memory/CoworkerMention.h"
#include "coworker/memory/ExactColumn.h"
#include "coworker/memory/MemoryLook.h"
#include "interface/Accessibility.h"
#include "interface/Glass.h"
#include "interface/SmallViews.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "palette/PaletteIcons.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace corbelia {

using namespace MemoryLook;

namespace {

constexpr double inset = 8.8;

class MentionRow : public QWidget, public ExactPlaced {
public:
    MentionRow(const Node& node, int index, std::optional<QPointF>& pointer, QWidget* parent)
        : QWidget(parent)
        , m_node(node)
        , m_index(index)
        , m_pointer(pointer)
    {
        setMouseTracking(true);
        handCursor(this, true);
        setAccessibleName(node.title);
        tooltip(this, node.title, std::nullopt, TooltipSide::right);
        // One item of the list to assistive technology, selected and its
        // list's focused item while highlighted, though the keyboard stays
        // in the field; pressing it picks the item.
        const auto lit = [index] { return CoworkerMention::shared().highlight() == index; };
        Accessibility::makePressable(
            this, QAccessible::ListItem,
            [node] {
                CoworkerMention::shared().pick(node);
                return true;
            },
            {lit, lit});
        if (const std::optional<Node> folder = Library::shared().node(node.parentID)) m_folder = folder->title;
    }

    double exactHeight() const override { return CoworkerMentionList::rowHeight; }
    QSize sizeHint() const override { return QSize(300, qCeil(exactHeight())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At its exact place in the list, inside the whole pixels around it.
        const QRectF exact = exactRect(rect());
        painter.translate(exact.topLeft());
        const QRectF box(QPointF(0, 0), exact.size());
        if (CoworkerMention::shared().highlight() == m_index) {
            QPainterPath shape;
            shape.addRoundedRect(box, 15.4, 15.4);
            painter.fillPath(shape, white(0.1));
        }
        const double iconX = 17.6;
        // The item's own icon, its symbols and glyphs in icon white, in a
        // 19.8 frame.
        ItemIcon::paint(painter, QRectF(iconX, box.center().y() - 9.9, 19.8, 19.8), m_node, 17.6, iconWhite());
        const double textX = iconX + 19.8 + 11;
        double right = box.width() - 13.2;
        if (m_folder) {
            const QFont font = inter(13.75);
            const QFontMetricsF metrics(font);
            const double folderWidth = std::min(158.4, metrics.horizontalAdvance(*m_folder));
            painter.setFont(font);
            painter.setPen(secondaryWhite());
            painter.drawText(QRectF(right - folderWidth, 0, folderWidth, box.height()),
                             Qt::AlignRight | Qt::AlignVCenter,
                             metrics.elidedText(*m_folder, Qt::ElideRight, folderWidth));
            right -= folderWidth + 8.8;
        }
        const QFont font = inter(15.4);
        painter.setFont(font);
        painter.setPen(primaryWhite());
        painter.drawText(QRectF(textX, 0, right - textX, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(m_node.title, Qt::ElideMiddle, right - textX));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPointF at = event->globalPosition();
        CoworkerMention& mention = CoworkerMention::shared();
        if (m_pointer && *m_pointer != at && mention.highlight() != m_index) mention.setHighlight(m_index);
        m_pointer = at;
    }
    // Taken, so that the release comes back here rather than to whatever
    // lies under the list.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            CoworkerMention::shared().pick(m_node);
    }

private:
    Node m_node;
    int m_index;
    std::optional<QPointF>& m_pointer;
    std::optional<QString> m_folder;
};

// "Looking…" or "No results", in a row's place while there are none.
class MentionEmpty : public QWidget, public ExactPlaced {
public:
    explicit MentionEmpty(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return m_text; }
    static QFont font() { return inter(14.3); }
    double exactHeight() const override { return 2 * padV + QFontMetricsF(font()).height(); }
    QSize sizeHint() const override { return QSize(300, qCeil(exactHeight())); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF exact = exactRect(rect());
        const QRectF line = exact.adjusted(padH, padV, -padH, -padV);
        const QFontMetricsF metrics(font());
        painter.setFont(font());
        painter.setPen(secondaryWhite());
        painter.drawText(QPointF(line.left(), line.top() + metrics.ascent()),
                         metrics.elidedText(m_text, Qt::ElideMiddle, line.width()));
    }

private:
    static constexpr double padH = 17.6, padV = 8.8;
    QString m_text;
};

} // namespace

CoworkerMentionList::CoworkerMentionList(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mentionList"));
    // A list to readers; the keys that steer it stay with the field, so
    // neither it nor its scroll area takes the keyboard.
    setAccessibleName(QStringLiteral("Mentions"));
    setFocusPolicy(Qt::NoFocus);
    Accessibility::setTraits(this, {QAccessible::List});
    setFixedWidth(qRound(width));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = MemoryLook::quietScroll(this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content = m_scroll->widget();
    // Rows stand at their measures to the fraction of a pixel.
    m_rows = new ExactColumn(m_content);
    m_rows->setMarginsF(QMarginsF(inset, inset, inset, inset));
    m_empty = new MentionEmpty(m_content);
    m_rows->addWidgetAfter(m_empty, 0);
    column->addWidget(m_scroll);

    CoworkerMention& mention = CoworkerMention::shared();
    connect(&mention, &CoworkerMention::itemsChanged, this, &CoworkerMentionList::rebuild);
    connect(&mention, &CoworkerMention::searchingChanged, this, &CoworkerMentionList::rebuild);
    connect(&mention, &CoworkerMention::queryChanged, this, &CoworkerMentionList::rebuild);
    connect(&mention, &CoworkerMention::highlightChanged, this, &CoworkerMentionList::follow);
    rebuild();
}

QString CoworkerMentionList::emptyText() const
{
    const CoworkerMention& mention = CoworkerMention::shared();
    if (mention.searching()) return QStringLiteral("Looking…");
    QString query = mention.query();
    while (query.startsWith(u' ') || query.startsWith(u'\t')) query.remove(0, 1);
    while (query.endsWith(u' ') || query.endsWith(u'\t')) query.chop(1);
    if (!query.isEmpty()) return QStringLiteral("No results for “") + query + QStringLiteral("”");
    return QStringLiteral("No results");
}

int CoworkerMentionList::rowCount() const
{
    return int(m_rowViews.size());
}

void CoworkerMentionList::rebuild()
{
    // Hidden at once: a row waiting for its deletion would still be drawn
    // where it stood, under the new ones.
    for (QWidget* row : std::as_const(m_rowViews)) {
        m_rows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rowViews.clear();
    const QList<Node>& items = CoworkerMention::shared().items();
    for (int i = 0; i < items.size(); ++i) {
        auto* row = new MentionRow(items.at(i), i, m_pointer, m_content);
        row->show();
        m_rows->addWidgetAfter(row, 0);
        m_rowViews.append(row);
    }
    m_empty->setVisible(items.isEmpty());
    static_cast<MentionEmpty*>(m_empty)->setText(emptyText());
    m_scroll->setFixedHeight(qCeil(std::min(m_rows->exactHeight(width), maxHeight)));
    updateGeometry();
    adjustSize();
    // The rows take their places now, so the highlight scrolls to where its
    // row really is.
    m_content->adjustSize();
    m_rows->activate();
    follow();
}

void CoworkerMentionList::follow()
{
    const int at = CoworkerMention::shared().highlight();
    for (QWidget* row : std::as_const(m_rowViews)) {
        row->update();
        if (QAccessible::isActive()) Accessibility::selectionChanged(row);
    }
    if (at < 0 || at >= m_rowViews.size()) return;
    QWidget* const row = m_rowViews.at(at);
    m_scroll->ensureWidgetVisible(row, 0, 0);
    // The highlighted row is heard as the list's focused item, as a
    // platform list's current row is, once for each row it moves to.
    if (row != m_told && isVisible() && QAccessible::isActive()) {
        m_told = row;
        QAccessibleEvent moved(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&moved);
    }
}

void CoworkerMentionList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opening, it is heard on its highlighted row.
    follow();
}

QSize CoworkerMentionList::sizeHint() const
{
    return QSize(qRound(width), m_scroll->height());
}

void CoworkerMentionList::mousePressEvent(QMouseEvent* event)
{
    // A click between the rows is still on the list: it closes nothing
    // under it, the coworker included.
    event->accept();
}

void CoworkerMentionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    GlassBackground::paint(painter, this, shape, true);
    QLinearGradient sheen(0, 0, 0, height());
    sheen.setColorAt(0, white(0.054));
    sheen.setColorAt(0.3, white(0));
    painter.fillPath(shape, sheen);
}

} // namespace corbelia
