#include "coworker/panel/CoworkerPanel.h"

#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/memory/CoworkerMentionList.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/panel/AnswerView.h"
#include "coworker/panel/AskBar.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/PanelLayouts.h"
#include "coworker/panel/ThreadView.h"
#include "interface/Animated.h"
#include "interface/Glass.h"
#include "interface/LateFocus.h"
#include "interface/LayerPop.h"
#include "interface/Motion.h"
#include "interface/SurfaceViews.h"
#include "interface/WindowServices.h"
#include "coworker/panel/PanelStyles.h"
#include "coworker/panel/TurnView.h"
#include "platform/Log.h"
#include "platform/Notifications.h"

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QApplication>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

const double omega = std::sqrt(1100.0);

double bodyHeight(const QWidget* body, double width)
{
    if (auto* memory = qobject_cast<const MemoryPanel*>(body)) return memory->sizeHint().height();
    if (auto* thread = qobject_cast<const ThreadView*>(body)) return thread->heightAt(width);
    if (auto* history = qobject_cast<const HistoryList*>(body)) return history->heightAt(width);
    if (auto* recent = qobject_cast<const RecentList*>(body)) return recent->heightAt(width);
    return 0;
}

} // namespace

void HeightSpring::jump(double value)
{
    m_target = value;
    m_from = 0;
    m_speed = 0;
}

void HeightSpring::aim(double target, double now)
{
    const double at = value(now);
    const double speed = velocity(now);
    m_target = target;
    m_from = at - target;
    m_speed = speed;
    m_start = now;
}

double HeightSpring::value(double now) const
{
    const double t = std::max(0.0, now - m_start);
    // x(t) = (A + B t) e^(-wt) about the target, A the offset, B = v0 + wA.
    return m_target + (m_from + (m_speed + omega * m_from) * t) * std::exp(-omega * t);
}

double HeightSpring::velocity(double now) const
{
    const double t = std::max(0.0, now - m_start);
    const double b = m_speed + omega * m_from;
    return (b - omega * (m_from + b * t)) * std::exp(-omega * t);
}

bool HeightSpring::moving(double now) const
{
    return std::abs(value(now) - m_target) > 0.25 || std::abs(velocity(now)) > 1;
}

bool CoworkerPanel::showsRecent()
{
    const Coworker& coworker = Coworker::shared();
    return coworker.thread().turns.isEmpty() && coworker.draft().isEmpty() && !coworker.showHistory() &&
           !coworker.running() && !coworker.caret() && !CoworkerMention::shared().start() &&
           !coworker.listed().isEmpty();
}

CoworkerPanel::CoworkerPanel(double maxThread, double maxMemory, QWidget* parent)
    : QWidget(parent)
    , m_maxThread(maxThread)
    , m_maxMemory(maxMemory)
    , m_bar(new AskBar(maxThread, this))
    , m_frames(new QTimer(this))
{
    setObjectName(QStringLiteral("CoworkerPanel"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_frames->setInterval(16);
    m_frames->setTimerType(Qt::PreciseTimer);
    connect(m_frames, &QTimer::timeout, this, [this] {
        if (!springing()) {
            // Settled: exactly at the content's height, not a fraction off.
            m_height.jump(m_height.target());
            m_frames->stop();
        }
        arrange();
        Q_EMIT heightChanged();
    });
    connect(m_bar, &AskBar::grew, this, &CoworkerPanel::remeasure);
    Coworker& coworker = Coworker::shared();
    for (auto signal : {&Coworker::threadChanged, &Coworker::showHistoryChanged, &Coworker::draftChanged,
                        &Coworker::runningChanged, &Coworker::historyChanged, &Coworker::caretChanged})
        connect(&coworker, signal, this, &CoworkerPanel::chooseBody);
    connect(&CoworkerMention::shared(), &CoworkerMention::startChanged, this, &CoworkerPanel::chooseBody);
    CoworkerMemory& memory = CoworkerMemory::shared();
    connect(&memory, &CoworkerMemory::viewShownChanged, this, &CoworkerPanel::memoryShownChanged);
    connect(&memory, &CoworkerMemory::editingChanged, this, [this] {
        // An editor opening or closing morphs the panel's height, unless a
        // note was just added (its editor comes with the new row).
        if (!CoworkerMemory::shared().justAdded()) m_morphUntil = Animated::now() + morphWindow;
    });
    connect(&coworker, &Coworker::renamingThreadChanged, this, [this] {
        if (!Coworker::shared().renamingThread() && Coworker::shared().isOpen() &&
            !CoworkerMemory::shared().viewShown())
            m_bar->focusField();
    });
    chooseBody();
}

CoworkerPanel::~CoworkerPanel() = default;

void CoworkerPanel::setLimits(double maxThread, double maxMemory)
{
    if (maxThread == m_maxThread && maxMemory == m_maxMemory) return;
    m_maxThread = maxThread;
    m_maxMemory = maxMemory;
    m_bar->setMaxThread(maxThread);
    if (auto* memory = memoryPanel()) {
        // The memory panel keeps its editor; it only gets the new bound.
        memory->setMaxHeight(maxMemory);
        remeasure();
        return;
    }
    if (auto* thread = qobject_cast<ThreadView*>(m_body)) thread->setMaxHeight(maxThread);
    m_bodyKind = QStringLiteral("-");
    chooseBody();
}

MemoryPanel* CoworkerPanel::memoryPanel() const
{
    return qobject_cast<MemoryPanel*>(m_body);
}

void CoworkerPanel::memoryShownChanged()
{
    m_morphUntil = Animated::now() + morphWindow;
    if (Coworker::shared().isOpen()) {
        if (CoworkerMemory::shared().viewShown()) {
            // The memory takes the keyboard on its first control as it
            // takes the bar's place (see chooseBody).
            chooseBody();
            return;
        } else {
            // The field takes the keyboard back once the bar is there again,
            // with what was typed meanwhile.
            takeKeysInField();
        }
    }
    chooseBody();
}

void CoworkerPanel::chooseBody()
{
    const Coworker& coworker = Coworker::shared();
    const bool memoryShown = CoworkerMemory::shared().viewShown();
    QString kind;
    if (memoryShown)
        kind = QStringLiteral("memory");
    else if (coworker.showHistory())
        kind = QStringLiteral("history");
    else if (!coworker.thread().turns.isEmpty())
        kind = QStringLiteral("thread");
    else if (showsRecent())
        kind = QStringLiteral("recent");
    if (kind != m_bodyKind) {
        // The old body goes at once; the new one fades in over 0.17 s. A
        // control of it that held the keyboard (a link to another body)
        // gives it to the field, never to nothing.
        QWidget* const leaving = m_body;
        const bool held = leaving && leaving->isAncestorOf(QApplication::focusWidget());
        m_body = nullptr;
        const bool barReturns = m_bodyKind == u"memory";
        m_bodyKind = kind;
        if (!memoryShown) m_bar->setVisible(true);
        if (barReturns && !memoryShown) fadeIn(m_bar, 0.17);
        if (kind == u"memory") {
            m_body = new MemoryPanel(m_maxMemory, false, this);
        } else if (kind == u"history") {
            auto* list = new HistoryList(m_maxThread, this);
            connect(list, &HistoryList::grew, this, &CoworkerPanel::remeasure);
            m_body = list;
        } else if (kind == u"thread") {
            auto* thread = new ThreadView(m_maxThread, this);
            connect(thread, &ThreadView::grew, this, &CoworkerPanel::remeasure);
            m_body = thread;
        } else if (kind == u"recent") {
            m_body = new RecentList(this);
        }
        if (m_body) {
            // The effect goes on once the body is shown: during its show its
            // children lay themselves out, and a thread's top fade may take
            // the effect's place while Qt still walks the children.
            m_body->show();
            if (auto* thread = qobject_cast<ThreadView*>(m_body))
                thread->fadeIn(0.17);
            else
                fadeIn(m_body, 0.17);
        }
        // The keyboard goes straight to its new place before the old one
        // goes: a control that held it and hid or went would hand it on
        // itself first, which a reader hears as one more focus.
        if (MemoryPanel* memory = memoryPanel(); memory && coworker.isOpen()) memory->focusFirst();
        if (held && !memoryShown) m_bar->focusField();
        delete leaving;
        // The memory panel takes the bar's place as well as the body's.
        if (memoryShown) m_bar->setVisible(false);
    }
    remeasure();
}

QList<QWidget*> CoworkerPanel::tabStops() const
{
    const auto takesTab = [](const QWidget* widget) {
        return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
    };
    QList<QWidget*> stops;
    if (!m_bar->isHidden())
        for (QWidget* stop : m_bar->tabStops())
            if (takesTab(stop)) stops.append(stop);
    if (!m_body) return stops;
    // The body's controls come and go as it is rebuilt (a turn's actions
    // as its answer ends, the rows of a list): their place on screen is
    // their order, whenever they were made.
    QList<std::pair<QPoint, QWidget*>> placed;
    for (QWidget* widget : m_body->findChildren<QWidget*>())
        if (takesTab(widget)) placed.append({widget->mapTo(this, QPoint(0, 0)), widget});
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    for (const auto& [at, widget] : placed) stops.append(widget);
    return stops;
}

bool CoworkerPanel::focusNextPrevChild(bool next)
{
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) return QWidget::focusNextPrevChild(next);
    QWidget* now = QApplication::focusWidget();
    const qsizetype at = stops.indexOf(now);
    QWidget* to = nullptr;
    if (at >= 0) {
        to = stops[(at + (next ? 1 : stops.size() - 1)) % stops.size()];
    } else {
        // The keyboard was on something that went (an action row hiding
        // under it): the field takes it, as the panel opens onto it.
        to = stops.contains(m_bar->field()) ? m_bar->field() : stops.first();
    }
    // Tab stays inside the panel, and a lone stop keeps the keyboard.
    if (to != now) to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (m_body && m_body->isAncestorOf(to))
        for (QWidget* up = to->parentWidget(); up && up != this; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(to, 0, 11);
    return true;
}

namespace {

// The column's rows, the bar (when it shows) first, and their heights.
QList<double> columnHeights(const AskBar* bar, const QWidget* body, double maxThread, double width)
{
    QList<double> natural;
    if (!bar->isHidden()) natural.append(bar->heightAt(width));
    if (body) natural.append(bodyHeight(body, width));
    if (bar->isHidden()) return natural;
    return PanelColumn{maxThread, 63.8, 105.6}.heights(natural);
}

} // namespace

double CoworkerPanel::contentHeight(double width) const
{
    double sum = 0;
    for (double h : columnHeights(m_bar, m_body, m_maxThread, width)) sum += h;
    return std::ceil(sum);
}

double CoworkerPanel::shownHeight() const
{
    return m_height.value(Animated::now());
}

bool CoworkerPanel::springing() const
{
    return m_height.moving(Animated::now());
}

void CoworkerPanel::remeasure()
{
    const double h = contentHeight(width() > 0 ? width() : 726);
    if (h == m_height.target() && m_measured) {
        arrange();
        return;
    }
    // The memory panel's own changes of height follow at once, but for a
    // moment after it came or went, or after an edit began or ended.
    const bool memoryAtRest = CoworkerMemory::shared().viewShown() && Animated::now() >= m_morphUntil;
    if (!m_measured || reduceMotion() || memoryAtRest) {
        if (!m_measured && !m_measuring) {
            m_measuring = true;
            QTimer::singleShot(0, this, [this] { m_measured = true; });
        }
        m_height.jump(h);
    } else {
        m_height.aim(h, Animated::now());
        m_frames->start();
    }
    arrange();
    Q_EMIT heightChanged();
}

void CoworkerPanel::arrange()
{
    const double w = width();
    const QList<double> heights = columnHeights(m_bar, m_body, m_maxThread, w);
    double y = 0;
    if (!m_bar->isHidden()) {
        m_bar->setGeometry(QRectF(0, 0, w, heights[0]).toAlignedRect());
        y = heights[0];
    }
    if (m_body) {
        // The thread and the conversation lists reach a little above the
        // room they are given, under the bar's padding.
        const bool reaches = qobject_cast<ThreadView*>(m_body) || qobject_cast<HistoryList*>(m_body) ||
                             qobject_cast<RecentList*>(m_body);
        const double reach = reaches ? ThreadView::reach : 0;
        // The memory panel sizes itself to its rows, at the panel's width.
        if (auto* memory = memoryPanel()) memory->setFixedWidth(int(w));
        m_body->setGeometry(QRectF(0, y - reach, w, heights.value(heights.size() - 1) + reach).toAlignedRect());
    }
    update();
}

bool CoworkerPanel::event(QEvent* event)
{
    // The memory panel asks for a new height as its rows and editor come
    // and go.
    if (event->type() == QEvent::LayoutRequest && memoryPanel()) remeasure();
    return QWidget::event(event);
}

void CoworkerPanel::resizeEvent(QResizeEvent*)
{
    remeasure();
}

void CoworkerPanel::showEvent(QShowEvent*)
{
    // Keys typed right after the shortcut that called the panel up are the
    // field's, however soon they come.
    takeKeysInField();
}

void CoworkerPanel::takeKeysInField()
{
    QPointer<AskBar> bar(m_bar);
    LateFocus::take(
        m_bar->field(), [bar](QWidget*) { if (bar) bar->focusField(); },
        [] { return Coworker::shared().isOpen() && !CoworkerMemory::shared().viewShown(); });
}

void CoworkerPanel::focusAsk()
{
    if (Coworker::shared().isOpen() && !CoworkerMemory::shared().viewShown()) m_bar->focusField();
}

void CoworkerPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), std::min<double>(height(), shownHeight())), radius, radius);
    GlassBackground::paint(p, this, shape, false);
}

CoworkerLayer::CoworkerLayer(QWidget* parent)
    : QWidget(parent)
    , m_pop(new LayerPopView(this))
{
    setObjectName(QStringLiteral("CoworkerLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Coworker::shared(), &Coworker::isOpenChanged, this, &CoworkerLayer::openChanged);
    // The list goes while the memory panel takes the conversation's place.
    connect(&CoworkerMemory::shared(), &CoworkerMemory::viewShownChanged, this, &CoworkerLayer::mentionChanged);
    connect(&CoworkerMention::shared(), &CoworkerMention::startChanged, this, &CoworkerLayer::mentionChanged);
    if (parent) parent->installEventFilter(this);
    SurfaceViews::mount(SurfaceViews::Surface::coworker, this);
    // "cwpanel" in a driver run: what the panel shows, in one line.
    Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), this,
                                    [this](const QVariant& object) {
                                        const QStringList words = object.toStringList();
                                        if (words.value(0) == u"cwpanel")
                                            log(QStringLiteral("TestDriver coworker panel: ") + describe());
                                    });
    hide();
}

QString CoworkerLayer::describe() const
{
    if (!m_panel || !m_mounted) return QStringLiteral("none");
    QStringList parts;
    const QRect frame = m_pop->geometry();
    parts << QStringLiteral("body %1").arg(m_panel->bodyKind().isEmpty() ? QStringLiteral("none")
                                                                         : m_panel->bodyKind());
    parts << QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    parts << QStringLiteral("prompt %1").arg(m_panel->bar()->prompt());
    // Where a pointer finds each chip's cross and each button of the bar,
    // in the window.
    const auto centre = [this](const QWidget* w) {
        const QPoint at = w->mapTo(window(), w->rect().center());
        return QStringLiteral("@%1,%2").arg(at.x()).arg(at.y());
    };
    QStringList chips;
    for (const TokenChip* chip : m_panel->bar()->chips())
        chips << chip->title() + (chip->detail() ? u' ' + *chip->detail() : QString()) + centre(chip->cross());
    parts << QStringLiteral("chips %1 [%2]").arg(chips.size()).arg(chips.join(QStringLiteral(", ")));
    QStringList buttons;
    const AskBar* bar = m_panel->bar();
    for (const auto& [name, button] : {std::pair{QStringLiteral("Continue"), bar->continueButton()},
                                       {QStringLiteral("New"), bar->newButton()},
                                       {QStringLiteral("Earlier"), bar->historyButton()}}) {
        if (!button->isVisibleTo(m_panel)) continue;
        QString entry = name == u"Continue" ? name + u' ' + button->label() : name;
        entry += centre(button);
        if (!button->isEnabled()) entry += QStringLiteral(" dimmed");
        buttons << entry;
    }
    parts << QStringLiteral("buttons [%1]").arg(buttons.join(QStringLiteral(", ")));
    const bool fieldFocused = window() && window()->focusWidget() == m_panel->bar()->field();
    parts << (fieldFocused ? QStringLiteral("keys field") : QStringLiteral("keys elsewhere"));
    if (m_mentionList) {
        const QRect list = m_mentionList->geometry();
        parts << QStringLiteral("mention %1 rows, highlight %2, at %3,%4 %5x%6, says %7")
                     .arg(m_mentionList->rowCount())
                     .arg(CoworkerMention::shared().highlight())
                     .arg(list.x())
                     .arg(list.y())
                     .arg(list.width())
                     .arg(list.height())
                     .arg(m_mentionList->rowCount() ? QStringLiteral("rows") : m_mentionList->emptyText());
    }
    // Still while its height rests and every turn shown has ended and is
    // revealed whole.
    bool still = !m_panel->springing();
    if (auto* thread = qobject_cast<ThreadView*>(m_panel->body()))
        for (const TurnView* turn : thread->turnViews()) still = still && turn->settled();
    parts << (still ? QStringLiteral("still") : QStringLiteral("moving"));
    // The conversation the panel holds, whether or not its turns are drawn yet.
    parts << QStringLiteral("conversation %1").arg(Coworker::shared().thread().id);
    parts << QStringLiteral("draft %1").arg(Coworker::shared().draft());
    if (auto* list = qobject_cast<HistoryList*>(m_panel->body()))
        for (ConversationRow* row : list->rows()) parts << QStringLiteral("row [%1]").arg(row->title()) + centre(row);
    if (auto* thread = qobject_cast<ThreadView*>(m_panel->body())) {
        for (TurnView* turn : thread->turnViews()) {
            QStringList actions;
            QStringList places;
            for (PanelButton* button : turn->actionButtons()) {
                actions << button->label();
                places << button->label() + centre(button) + (button->isEnabled() ? QString() : QStringLiteral(" dimmed"));
            }
            static const char* const kinds[] = {"paragraph", "heading", "list", "quote",
                                                "code",      "table",   "work", "rule"};
            static_assert(std::variant_size_v<AnswerBlock::Kind> == std::size(kinds));
            QStringList blocks;
            for (const AnswerBlock& block : turn->answerView()->blocks())
                blocks << QLatin1String(kinds[block.kind.index()]);
            parts << QStringLiteral("turn [%1] shown %2 actions [%3] at [%4] blocks [%5]")
                         .arg(turn->turn().question)
                         .arg(turn->display().size())
                         .arg(actions.join(u','), places.join(QStringLiteral(", ")), blocks.join(u','));
        }
    }
    return parts.join(QStringLiteral("; "));
}

QRectF CoworkerLayer::panelFrame(QSizeF size, double height)
{
    const double W = size.width();
    const double H = size.height();
    const double width = std::min(726.0, W - 35.2);
    // Centred above a bottom margin of 0.06 H, growing up and down alike.
    const double top = (H - 0.06 * H - height) / 2;
    return {(W - width) / 2, top, width, height};
}

void CoworkerLayer::openChanged()
{
    Coworker& coworker = Coworker::shared();
    setAttribute(Qt::WA_TransparentForMouseEvents, !coworker.isOpen());
    if (coworker.isOpen()) {
        // Reopened while its close still plays, the panel never hid, so no
        // show gives the field the keyboard.
        const bool stillShown = m_mounted && m_panel && m_panel->isVisible();
        if (!m_mounted) {
            m_mounted = true;
            const double H = parentWidget() ? parentWidget()->height() : height();
            m_panel = new CoworkerPanel(maxThread(H), maxMemory(H));
            connect(m_panel, &CoworkerPanel::heightChanged, this, &CoworkerLayer::place);
        }
        show();
        // Into its own place among the window's layers: under the menus,
        // the tooltips and the test copy's badge.
        WindowServices::raiseLayer(this);
        place();
        pop(true);
        if (stillShown) m_panel->focusAsk();
        return;
    }
    CoworkerMemory& memory = CoworkerMemory::shared();
    if (memory.viewShown()) memory.hideView();
    if (m_mounted) pop(false);
}

void CoworkerLayer::pop(bool shown)
{
    QPointer<CoworkerLayer> self(this);
    LayerPop pop;
    pop.shown = shown;
    pop.motion = LayerPopMotion::panel();
    pop.content = m_panel;
    pop.gone = [self] {
        if (!self || Coworker::shared().isOpen()) return;
        self->m_mounted = false;
        self->m_pop->dismantle();
        self->hide();
    };
    m_pop->set(pop);
    if (m_panel) layerPopSurface(m_panel);
}

void CoworkerLayer::place()
{
    if (parentWidget()) setGeometry(parentWidget()->rect());
    if (!m_panel) return;
    m_panel->setLimits(maxThread(height()), maxMemory(height()));
    const double width = std::min(726.0, size().width() - 35.2);
    const double h = m_panel->shownHeight();
    const double full = std::max(h, m_panel->contentHeight(width));
    const QRectF frame = panelFrame(size(), h);
    // The panel keeps its full layout; the frame around it springs.
    m_pop->setGeometry(frame.toAlignedRect());
    m_panel->setGeometry(QRectF(0, 0, frame.width(), full).toAlignedRect());
    m_panel->setMask(QRegion(QRect(0, 0, int(frame.width()), int(std::ceil(h)))));
    // 6.6 below the bar, at the panel's leading edge.
    if (m_mentionList)
        m_mentionList->move(QPointF(frame.left(), frame.top() + m_panel->bar()->height() + 6.6).toPoint());
}

CoworkerMentionList* CoworkerLayer::mentionList() const
{
    return m_mentionList.data();
}

void CoworkerLayer::mentionChanged()
{
    const bool wanted = CoworkerMention::shared().start() && !CoworkerMemory::shared().viewShown() &&
                        Coworker::shared().isOpen() && m_panel;
    if (!wanted) {
        // Made afresh each time, so the pointer it last saw goes with it;
        // later, since a click on one of its rows may be what ended it.
        if (CoworkerMentionList* leaving = m_mentionList.data()) {
            m_mentionList.clear();
            leaving->hide();
            leaving->deleteLater();
        }
        return;
    }
    if (m_mentionList) return;
    m_mentionList = new CoworkerMentionList(this);
    m_mentionList->show();
    m_mentionList->raise();
    place();
}

bool CoworkerLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

void CoworkerLayer::mousePressEvent(QMouseEvent* event)
{
    const QRectF frame = m_panel ? QRectF(m_pop->geometry()) : QRectF();
    if (!frame.contains(event->position()) && Coworker::shared().isOpen()) Coworker::shared().close();
}

void warmCoworkerPanel()
{
    if (Coworker::shared().isOpen()) return;
    CoworkerPanel panel(440, 572);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.resize(726, 132);
    QImage picture(panel.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    panel.render(&picture);
}

} // namespace corbelia
