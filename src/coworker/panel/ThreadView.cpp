/*
 * Shows the coworker's thread as a scrolling column of turns, with earlier ones folded behind a
 * button or dimmed above the latest. Changes in the shared Coworker lead to rebuild(), which
 * matches views to turns, has arrange() place them and then emits grew(). The scroll bar drives
 * the rest: m_pinned decides whether the list follows its end as it grows, and the position
 * decides whether the top edge fades. That fade and the fade-in of the whole view meet in
 * applyFade(), which owns the view's one graphics effect.
 */
#include "coworker/panel/ThreadView.h"

#include "coworker/Coworker.h"
#include "coworker/panel/PanelStyles.h"
#include "coworker/panel/TurnView.h"
#include "interface/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace corbelia {

namespace {
constexpr double side = 26.4;
constexpr double gap = 19.8;
constexpr double bottom = 22;
} // namespace

// Here count is the whole number of turns, the latest included: 5 gives "4 earlier messages".
QString ThreadView::earlierLabel(int count)
{
    return count == 2 ? QStringLiteral("1 earlier message")
                      : QString::number(count - 1) + QStringLiteral(" earlier messages");
}

ThreadView::ThreadView(double maxHeight, QWidget* parent)
    : QScrollArea(parent)
    , m_maxHeight(maxHeight)
    , m_content(new QWidget)
    , m_earlier(new PanelButton(FillStyle::hoverFill(false, false), m_content))
{
    setObjectName(QStringLiteral("ThreadView"));
    // arrange() sizes the content itself, so the scroll area must not stretch it.
    setWidgetResizable(false);
    setWidget(m_content);
    clearScrollArea(this);
    // Its buttons take the keyboard; the area itself is no Tab stop.
    setFocusPolicy(Qt::NoFocus);
    m_earlier->setTabStop(true);
    m_earlier->setSymbol(QStringLiteral("chevron.up"), 11, 600);
    m_earlier->setLabelInk(panelWhite(0.62));
    m_earlier->setPadding(8.8, 8.8);
    m_earlier->setHeightF(26.4);
    connect(m_earlier, &QAbstractButton::clicked, this, [this] {
        // Unpinned before the turns unfold, or the longer scroll range would pull the list back to
        // its end.
        m_pinned = false;
        Coworker::shared().setShowEarlier(true);
    });
    connect(&Coworker::shared(), &Coworker::threadChanged, this, &ThreadView::rebuild);
    connect(&Coworker::shared(), &Coworker::showEarlierChanged, this, &ThreadView::rebuild);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ThreadView::scrolledTo);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_pinned) followBottom(!reduceMotion());
    });
    rebuild();
}

void ThreadView::setMaxHeight(double maxHeight)
{
    m_maxHeight = maxHeight;
    Q_EMIT grew();
}

void ThreadView::rebuild()
{
    const Coworker& coworker = Coworker::shared();
    const QList<CoworkerTurn>& turns = coworker.thread().turns;
    const bool unfolded = coworker.showEarlier();
    QList<TurnView*> kept;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const bool latest = i == turns.size() - 1;
        if (!unfolded && !latest) continue;
        TurnView* view = nullptr;
        // Views are matched by turn id and taken out of m_turns as they are reused, so whatever
        // remains there after the loop has no turn to show and is deleted.
        for (TurnView* old : m_turns)
            if (old->turn().id == turns[i].id) view = old;
        if (view) {
            m_turns.removeAll(view);
            view->setTurn(turns[i], latest);
        } else {
            view = new TurnView(turns[i], latest, m_content);
            connect(view, &TurnView::grew, this, [this] {
                // Places the turns first, so listeners to grew() find the new layout.
                arrange();
                Q_EMIT grew();
            });
            // A child added to a parent already on screen stays hidden until it is shown.
            view->show();
        }
        view->setProperty("earlier", !latest);
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
        if (!latest && !dim) {
            dim = new QGraphicsOpacityEffect(view);
            dim->setOpacity(0.58);
            view->setGraphicsEffect(dim);
        } else if (latest && dim) {
            // Removing the effect also deletes it, so the pointer in dim is dead from here on.
            view->setGraphicsEffect(nullptr);
        }
        kept.append(view);
    }
    qDeleteAll(m_turns);
    m_turns = kept;
    const int count = int(turns.size());
    m_earlier->setVisible(count > 1 && !unfolded);
    m_earlier->setLabel(earlierLabel(count), panelFont(13.75, 400));
    arrange();
    // Unfolding earlier turns doesn't change their number, so it keeps the reader's place. The
    // jump comes after arrange(), when the content has its new size.
    if (turns.size() != m_turnCount) {
        // A new question: back to the end at once.
        m_turnCount = turns.size();
        m_pinned = true;
        followBottom(false);
    }
    Q_EMIT grew();
}

// Adds up the same steps as arrange(), so a change to the spacing of one belongs in both. With no
// button and one turn 100 high the result is 122.
double ThreadView::contentHeight(double width) const
{
    const double inner = width - 2 * side;
    double h = 0;
    bool first = true;
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false while
    // the panel isn't shown yet.
    if (!m_earlier->isHidden()) {
        h += 26.4 - 6.6;
        first = false;
    }
    for (TurnView* view : m_turns) {
        h += (first ? 0 : gap) + view->heightAt(inner);
        first = false;
    }
    return std::ceil(h + bottom);
}

double ThreadView::heightAt(double width) const
{
    return std::min(m_maxHeight, contentHeight(width)) - reach;
}

void ThreadView::arrange()
{
    const double w = viewport()->width();
    const double inner = w - 2 * side;
    double y = 0;
    bool first = true;
    if (!m_earlier->isHidden()) {
        // Set 8.8 to the left to make up for the button's padding, so its label starts in line
        // with the turns.
        m_earlier->setGeometry(QRectF(side - 8.8, 0, m_earlier->sizeF().width(), 26.4).toAlignedRect());
        // With the gap of 19.8 added, the first turn starts at 39.6, which is 13.2 below the
        // button.
        y = 26.4 - 6.6;
        first = false;
    }
    for (TurnView* view : m_turns) {
        if (!first) y += gap;
        const double h = view->heightAt(inner);
        view->setGeometry(QRectF(side, y, inner, h).toAlignedRect());
        y += h;
        first = false;
    }
    m_content->resize(int(w), int(std::ceil(y + bottom)));
}

void ThreadView::followBottom(bool animated)
{
    QScrollBar* bar = verticalScrollBar();
    if (!animated) {
        bar->setValue(bar->maximum());
        return;
    }
    // The target is the maximum at this moment. If the range changes during the glide, the
    // rangeChanged handler calls again while pinned.
    auto* glide = new QPropertyAnimation(bar, "value", this);
    glide->setDuration(220);
    glide->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
    glide->setStartValue(bar->value());
    glide->setEndValue(bar->maximum());
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ThreadView::scrolledTo(int value)
{
    QScrollBar* bar = verticalScrollBar();
    const double gapBelow = bar->maximum() - value;
    // Moving up unpins the list unless it stays within 24 of the end; moving down can only pin it,
    // so the passing values of a glide to the end don't undo the pin. With a maximum of 500, going
    // up to 470 unpins and coming back to 480 pins again.
    if (value < m_lastValue - 0.5)
        m_pinned = gapBelow < 24;
    else if (value > m_lastValue + 0.5 && gapBelow < 24)
        m_pinned = true;
    m_lastValue = value;
    const bool scrolled = value > 1;
    if (scrolled != m_scrolled) {
        m_scrolled = scrolled;
        updateFade();
    }
}

void ThreadView::updateFade()
{
    // The top 24.2 fade out once the list has left its top, and come back
    // when it returns there, over 0.15 s.
    if (!m_coverMotion) {
        m_coverMotion = new QVariantAnimation(this);
        m_coverMotion->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
        connect(m_coverMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_cover = value.toDouble();
            applyFade();
        });
    }
    m_coverMotion->stop();
    m_coverMotion->setDuration(int(150 * slowMotion()));
    // Starts from the present cover, so a fade that turns round halfway doesn't jump.
    m_coverMotion->setStartValue(m_cover);
    m_coverMotion->setEndValue(m_scrolled ? 0.0 : 1.0);
    m_coverMotion->start();
}

void ThreadView::fadeIn(double seconds)
{
    if (!m_appearMotion) {
        m_appearMotion = new QVariantAnimation(this);
        m_appearMotion->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
        m_appearMotion->setStartValue(0.0);
        m_appearMotion->setEndValue(1.0);
        connect(m_appearMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_appear = value.toDouble();
            applyFade();
        });
    }
    m_appearMotion->stop();
    m_appearMotion->setDuration(int(seconds * 1000 * slowMotion()));
    // Made clear before the animation starts, so the view isn't painted at full strength first.
    m_appear = 0;
    applyFade();
    m_appearMotion->start();
}

void ThreadView::applyFade()
{
    // A widget holds one graphics effect, so both fades share it, and it goes only when neither
    // needs it.
    if (m_cover >= 1 && m_appear >= 1) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(m_appear);
    if (m_cover >= 1) {
        // An earlier mask would otherwise outlast the top fade while the view is still appearing.
        effect->setOpacityMask(QBrush());
        return;
    }
    // The gradient from clear to black, under a black cover of m_cover.
    const auto alpha = [this](double a) { return int(std::round(255 * (a + m_cover * (1 - a)))); };
    QLinearGradient mask(0, 0, 0, height());
    // A list shorter than twice the band fades over half of it.
    const double band = std::min(0.5, 24.2 / std::max(1, height()));
    mask.setColorAt(0, QColor(0, 0, 0, alpha(0)));
    mask.setColorAt(band * 0.3, QColor(0, 0, 0, alpha(0.15)));
    mask.setColorAt(band, Qt::black);
    mask.setColorAt(1, Qt::black);
    effect->setOpacityMask(mask);
}

void ThreadView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first because arrange() reads the viewport's width. The fade comes last,
    // as its mask depends on the new height.
    QScrollArea::resizeEvent(event);
    arrange();
    if (m_pinned) followBottom(false);
    applyFade();
}

} // namespace corbelia
