/*
 * Draws a column of dashes standing for a page's headings and runs the card that lists them in
 * words. setHeadings stores the list and sizes the strip; after that OutlineProgress moves the
 * dashes through repaints alone. The card is created on first opening, reads the headings straight
 * from the outline and reports a clicked row through pick. Strip and card share one closing timer:
 * entering either stops it, leaving either starts it, and closeIfIdle decides by the pointer's
 * position when it runs out.
 */
#include "pages/tools/PageOutline.h"

#include "interface/Fonts.h"
#include "interface/Motion.h"
#include "interface/Presence.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {

const QColor grey(0x8E, 0x8E, 0x93);
const QColor ink(0x1C, 0x1C, 0x1E);
// From the top of one dash to the top of the next: a dash of 2.2 and a gap of 7.7.
constexpr double pitch = 9.9;
constexpr double gap = 7.7;

double baseLength(int level)
{
    return level == 1 ? 17.6 : level == 2 ? 13.2 : 8.8;
}

double indent(int level)
{
    return level == 2 ? 22 : level == 3 ? 35.2 : 8.8;
}

} // namespace

// The floating list of headings beside the strip.
class PageOutline::Card : public QWidget {
public:
    explicit Card(PageOutline& outline)
        : QWidget(outline.parentWidget())
        , m_outline(outline)
    {
        setObjectName(QStringLiteral("PageOutlineCard"));
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }
    static constexpr double rowHeight = 35.2;
    static constexpr double pad = 6.6;
    QSize wanted() const
    {
        // Rows plus padding, held to 70% of the viewport and at most 528. With a viewport of 800,
        // five headings ask for 5 * 35.2 + 13.2 = 189.2 and get 190, while twenty ask for 717.2
        // and get 528.
        const double ideal = m_outline.m_headings.size() * rowHeight + 2 * pad;
        const double most = std::min(m_outline.m_viewport * 0.7, 528.0);
        return QSize(264, int(std::ceil(std::min(ideal, most))));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 24.2, 24.2);
        p.fillPath(shape, QColor(38, 38, 42, 235));
        QLinearGradient sheen(0, 0, 0, height() * 0.3);
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.054f));
        sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        p.fillPath(shape, sheen);
        // From here on the rows are clipped to the rounded shape, so neither text nor hover
        // capsule spills over its corners.
        p.setClipPath(shape);
        for (int i = 0; i < m_outline.m_headings.size(); ++i) {
            const PageHeading& h = m_outline.m_headings[i];
            const QRectF row(pad, pad + i * rowHeight, width() - 2 * pad, rowHeight);
            const bool active = i == m_outline.m_active;
            const bool hovered = i == m_hovered;
            if (hovered) {
                QPainterPath capsule;
                capsule.addRoundedRect(row, rowHeight / 2, rowHeight / 2);
                p.fillPath(capsule, QColor::fromRgbF(1, 1, 1, 0.12f));
            }
            p.setFont(interFont(15.4, active ? 500 : 400));
            // The heading being read keeps its full strength under the pointer; hovering brightens
            // the others alone.
            p.setPen(QColor::fromRgbF(1, 1, 1, active ? 0.95f : hovered ? 0.8f : 0.72f));
            const QRectF text = row.adjusted(indent(h.level), 0, -8.8, 0);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(p.font()).elidedText(h.text, Qt::ElideRight, text.width()));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // floor, not a plain cast: at y = 3 the quotient is about -0.1, which floor turns into -1,
        // no row, where a cast would give row 0 to the padding.
        const int row = int(std::floor((e->position().y() - pad) / rowHeight));
        const int hovered = row >= 0 && row < m_outline.m_headings.size() ? row : -1;
        if (hovered != m_hovered) {
            m_hovered = hovered;
            setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Works the row out afresh from the press rather than trusting m_hovered, so it does not
        // depend on an earlier move event.
        const int row = int(std::floor((e->position().y() - pad) / rowHeight));
        if (row >= 0 && row < m_outline.m_headings.size() && m_outline.pick) m_outline.pick(row);
    }
    // Opening an already open card just cancels the pending close, which is what lets the pointer
    // cross from the strip to the card.
    void enterEvent(QEnterEvent*) override { m_outline.openCard(); }
    void leaveEvent(QEvent*) override
    {
        m_hovered = -1;
        update();
        m_outline.closeCard(0.15);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) m_outline.closeCard(0);
    }

private:
    PageOutline& m_outline;
    int m_hovered = -1;
};

PageOutline::PageOutline(OutlineProgress& progress, QWidget* parent)
    : QWidget(parent)
    , m_progress(progress)
{
    setObjectName(QStringLiteral("PageOutline"));
    setAccessibleName(QStringLiteral("Page outline"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_closing.setSingleShot(true);
    connect(&m_closing, &QTimer::timeout, this, [this] { closeIfIdle(m_closeDelay); });
    // update has several overloads, so the one without arguments has to be named. A change in
    // progress repaints the strip and leaves its size alone.
    connect(&m_progress, &OutlineProgress::changed, this, qOverload<>(&QWidget::update));
}

QSizeF PageOutline::stripSize(const QList<PageHeading>& headings, double viewport)
{
    const int n = int(headings.size());
    // The last dash needs no gap after it, and 26.4 is 13.2 of margin above and below. Ten
    // headings give 99 + 26.4 - 7.7 = 117.7, well under the limit of 560 for a viewport of 800.
    const double total = std::min(viewport * 0.7, n * pitch + 26.4 - gap);
    int shallowest = 3;
    // Width follows the longest dash, that of the shallowest level present. Levels below 1 count
    // as 1, and those past 3 as 3.
    for (const PageHeading& h : headings) shallowest = std::min(shallowest, std::max(h.level, 1));
    return {baseLength(shallowest) + 17.6, total};
}

double PageOutline::windowStart(double progress, int count, int fit)
{
    // Besides being the answer when everything fits, this keeps the upper bound below positive;
    // std::clamp is undefined when its bounds are reversed.
    if (count <= fit) return 0;
    // Centres the window on the progress and stops at both ends. With 40 headings, 21 fitting and
    // progress 15, it starts at 15 - 10 = 5.
    return std::clamp(progress - (fit - 1) / 2.0, 0.0, double(count - fit));
}

double PageOutline::emphasis(double d)
{
    // The larger of two slopes: a steep one near the progress and a shallow one reaching further.
    // Distance 0 gives 1, 0.5 gives 0.5, 1 gives 0.3, 2 gives 0.1, and from 2.5 on it is 0.
    return std::max(std::max(1 - d, 0.0), std::max(1 - d / 2.5, 0.0) * 0.5);
}

void PageOutline::setHeadings(const QList<PageHeading>& headings, int active, double viewport)
{
    // Compared before the fields are overwritten; afterwards the answer would be true whatever
    // came in.
    const bool same = headings == m_headings && active == m_active && viewport == m_viewport;
    m_headings = headings;
    m_active = active;
    m_viewport = viewport;
    if (m_headings.size() < 2) {
        hide();
        if (m_card) m_card->hide();
        return;
    }
    const QSizeF size = stripSize(m_headings, m_viewport);
    resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    show();
    if (m_card && m_card->isVisible()) placeCard();
    if (!same) update();
}

void PageOutline::paintEvent(QPaintEvent*)
{
    if (m_headings.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stripWidth = width() - 17.6;
    const double dashesHeight = height() - 26.4;
    const int n = int(m_headings.size());
    // The added gap makes up for the last dash having none after it. At least one dash is drawn,
    // however short the strip.
    const int fit = std::max(1, int(std::floor((dashesHeight + gap) / pitch)));
    const double progress = m_progress.value();
    const double start = windowStart(progress, n, fit);
    const int first = int(std::floor(start));
    // One dash more than fits, because a window starting between two headings shows part of one at
    // each end.
    const int end = std::min(first + fit + 1, n);
    const double scale = devicePixelRatioF();
    // Rounded to whole device pixels, so the dashes keep the same sharpness as they slide. At
    // start 5.3 and scale 2, 0.3 * 9.9 = 2.97 becomes 3.
    const double shift = std::round((start - first) * pitch * scale) / scale;
    const QRectF frame(8.8, 13.2, stripWidth, dashesHeight);
    // The edge with more dashes beyond it fades out.
    QImage layer(size() * scale, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter d(&layer);
        d.setRenderHint(QPainter::Antialiasing);
        for (int i = first; i < end; ++i) {
            const double distance = std::abs(i - progress);
            // Dashes grow to the left from a common right edge. The extra length is at most 8.8,
            // exactly the left margin.
            const double length = baseLength(m_headings[i].level) + 8.8 * emphasis(distance);
            const double y = frame.top() + (i - first) * pitch - shift;
            const QRectF dash(frame.right() - length, y, length, 2.2);
            QPainterPath capsule;
            capsule.addRoundedRect(dash, 1.1, 1.1);
            d.fillPath(capsule, grey);
            QColor dark = ink;
            // The ink crossfades between neighbours: at progress 3.25, heading 3 gets 0.75 of it
            // and heading 4 gets 0.25.
            dark.setAlphaF(float(std::max(1 - distance, 0.0)));
            d.fillPath(capsule, dark);
        }
        // Keeps what is drawn in proportion to the mask's alpha; its black is irrelevant. This
        // needs the separate layer, since on the widget's own painter it would erase what lies
        // behind the strip.
        d.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // The fade covers 19.8, but no more than a quarter of the height, so the two inner stops
        // cannot cross. The first branch avoids dividing by zero.
        const double f = dashesHeight < 1 ? 0.25 : std::min(19.8 / dashesHeight, 0.25);
        QLinearGradient mask(0, frame.top(), 0, frame.bottom());
        mask.setColorAt(0, start > 0.01 ? QColor(0, 0, 0, 0) : QColor(0, 0, 0));
        mask.setColorAt(f, QColor(0, 0, 0));
        mask.setColorAt(1 - f, QColor(0, 0, 0));
        mask.setColorAt(1, start < n - fit - 0.01 ? QColor(0, 0, 0, 0) : QColor(0, 0, 0));
        d.fillRect(QRectF(0, frame.top() - 1, width(), frame.height() + 2), mask);
    }
    p.drawImage(0, 0, layer);
}

void PageOutline::enterEvent(QEnterEvent*)
{
    openCard();
}

void PageOutline::leaveEvent(QEvent*)
{
    closeCard(0.15);
}

void PageOutline::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) toggleCard();
}

bool PageOutline::cardOpen() const
{
    return m_cardShown;
}

Transition PageOutline::cardTransition()
{
    const double f = slowMotion();
    Transition t;
    t.insertion = {0.97, 0, Animation::timed(0.13 * f, curveA()), Animation::timed(0.13 * f, curveA())};
    t.removal = {0.98, 0, Animation::timed(0.09 * f, curveA()), Animation::timed(0.09 * f, curveA())};
    return motionAware(t);
}

void PageOutline::openCard()
{
    // Stopped before the early return below, so that coming back to an open card also cancels its
    // pending close.
    m_closing.stop();
    if (!m_card) {
        m_card = new Card(*this);
        m_card->hide();
        // It grows out of the strip it stands beside.
        m_cardPresence = new Presence(m_card, cardTransition(), QPointF(1, 0.5));
    }
    if (m_cardShown) return;
    m_cardShown = true;
    placeCard();
    m_cardPresence->arrive();
    m_card->raise();
}

void PageOutline::placeCard()
{
    if (!m_card) return;
    const QSize size = m_card->wanted();
    m_card->resize(size);
    // Beside the strip, its trailing edge on the strip's, centred on it.
    const QPoint strip = geometry().topLeft();
    const int x = strip.x() + width() - 4 - size.width();
    const int y = strip.y() + height() / 2 - size.height() / 2;
    // Held at the parent's top and left edges: a card of 366 centred on a strip of 118 at y = 100
    // would start at -24 and is placed at 0.
    m_card->move(std::max(0, x), std::max(0, y));
}

void PageOutline::closeCard(double delay)
{
    m_closing.stop();
    // Remembered for the timeout, which passes it on: closeIfIdle treats a delay of zero
    // differently. Even zero goes through the timer and so takes effect on a later pass of the
    // event loop.
    m_closeDelay = delay;
    m_closing.start(int(std::lround(delay * 1000)));
}

void PageOutline::toggleCard()
{
    if (cardOpen())
        closeCard(0);
    else
        openCard();
}

bool PageOutline::pointerOver(const QWidget* widget) const
{
    // Where the pointer is, not which enter or leave came last: the card
    // shown over the strip, or the pointer leaving the window from there,
    // leaves the strip without a leave of its own.
    const QWidget* top = window();
    if (!widget || !widget->isVisible() || !top || !top->underMouse()) return false;
    return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

void PageOutline::closeIfIdle(double delay)
{
    if (!m_card) return;
    // Giving up here does not restart the timer; the next leave event does.
    if (pointerOver(this)) return;
    if (pointerOver(m_card) && delay != 0) return;
    if (!m_cardShown) return;
    m_cardShown = false;
    m_cardPresence->leave({});
}

} // namespace corbelia
