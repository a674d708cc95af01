#include "onboarding/OnboardingScreen.h"

#include "onboarding/OnboardingPieces.h"

#include "interface/EventMonitor.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "platform/PlatformWords.h"

#include <algorithm>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

// The page that is leaving, drawn from a picture of it as it fades and
// slides away, so the arriving page is live from its first frame.
class OnboardingScreen::Ghost : public QWidget {
public:
    Ghost(const QPixmap& picture, double shift, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_shift(shift)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_fade = new QVariantAnimation(this);
        m_fade->setStartValue(0.0);
        m_fade->setEndValue(1.0);
        m_fade->setDuration(int(std::lround(150 * slowMotion())));
        m_fade->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
    }
    QVariantAnimation* fade() const { return m_fade; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(1 - m_t);
        // Reduced motion keeps the fade and drops the slide.
        const double dx = reduceMotion() ? 0 : m_shift * m_t;
        p.drawPixmap(QPointF(dx, 0), m_picture);
    }

private:
    QPixmap m_picture;
    double m_shift;
    double m_t = 0;
    QVariantAnimation* m_fade;
};

OnboardingScreen::OnboardingScreen(Onboarding& setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
    , m_shown(setup.step())
{
    setObjectName(QStringLiteral("OnboardingScreen"));
    setAutoFillBackground(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    // The page's controls take the keyboard; the area around them never does.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->setWidget(m_content);
    // The scroll area paints what it holds; the surface is this screen's white.
    m_content->setAutoFillBackground(false);

    m_back = new GlassCircle(QStringLiteral("arrow.left"), QStringLiteral("Back"), 13.6, false,
                             keyWords(QStringLiteral("⌘[")), [this] { m_setup.back(); }, this);
    m_back->setObjectName(QStringLiteral("onboardingBack"));
    m_skip = new GlassPill(false, false, this);
    m_skip->setObjectName(QStringLiteral("onboardingSkip"));
    m_skip->addItem(new GlassTextButton(QStringLiteral("Skip"), std::nullopt, false, false, [this] { m_setup.close(); }));
    tooltip(m_skip, QStringLiteral("Skip setup"), QStringLiteral("esc"), TooltipSide::bottom);
    // Back and Skip come and go with a fade.
    m_backFade = new ShowFade(m_back);
    m_skipFade = new ShowFade(m_skip);

    connect(&m_setup, &Onboarding::stepChanged, this, [this] { showStep(true); });
    connect(&m_setup, &Onboarding::changed, this, &OnboardingScreen::refresh);
    // Coming back to the application may follow a sign-in in a terminal.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible() && m_setup.step() == Onboarding::Step::coworker)
            m_setup.refreshConnection(true);
    });
    m_layout = layoutFor(size());
    showStep(false);
}

OnboardingScreen::~OnboardingScreen()
{
    if (m_keys) m_keys->remove();
}

OnboardingScreen::Layout OnboardingScreen::layoutFor(const QSizeF& size)
{
    Layout out;
    out.compact = size.height() < 700;
    out.iconSize = out.compact ? 52 : 64;
    out.column = std::max(0.0, std::min(size.width() - 64, 462.0));
    // Below the window buttons' pill, whose bottom edge is at 66.
    out.top = out.compact ? 66 + 4.4 : 66 + 17.6;
    out.bottom = out.compact ? 17.6 : 83.6;
    return out;
}

int OnboardingScreen::stage(Onboarding::Step step)
{
    switch (step) {
    case Onboarding::Step::profile: return 0;
    case Onboarding::Step::use: return 1;
    case Onboarding::Step::start:
    case Onboarding::Step::looking:
    case Onboarding::Step::review:
    case Onboarding::Step::adding: return 2;
    case Onboarding::Step::coworker:
    case Onboarding::Step::finishing: return 3;
    }
    return 0;
}

void OnboardingScreen::showStep(bool animated)
{
    const bool changedStep = m_shown != m_setup.step() || !m_page;
    const Onboarding::Step before = m_shown;
    const bool hadPage = m_page;
    m_shown = m_setup.step();
    if (!changedStep && m_page) return;
    const bool forward = m_setup.forward();
    QPointer<QWidget> leaving;
    if (m_page) {
        if (animated && m_page->isVisible() && isVisible()) {
            delete m_ghost;
            m_ghost = new Ghost(m_page->grab(), forward ? -16 : 16, m_content);
            m_ghost->setGeometry(m_page->geometry());
            m_ghost->show();
            Ghost* ghost = m_ghost;
            connect(ghost->fade(), &QVariantAnimation::finished, ghost, [this, ghost] {
                if (m_ghost == ghost) m_ghost = nullptr;
                ghost->deleteLater();
            });
            ghost->fade()->start();
        }
        leaving = m_page;
        leaving->deleteLater();
    }
    m_refreshers.clear();
    m_stageBefore = animated && hadPage && isVisible() ? std::optional<int>(stage(before)) : std::nullopt;
    m_page = buildPage();
    m_page->setParent(m_content);
    // A part of the page that grows or shrinks on its own (the connection
    // card easing to a new layout) asks for a new height; the page gets it.
    m_page->installEventFilter(this);
    // The arriving page comes 24 in from the side it moves towards, after a
    // short wait; with reduced motion it is simply there.
    delete m_arrive;
    m_arrive = nullptr;
    m_offset = 0;
    if (animated && isVisible() && !reduceMotion()) {
        m_offset = forward ? 24 : -24;
        m_arrive = new QVariantAnimation(this);
        m_arrive->setStartValue(m_offset);
        m_arrive->setEndValue(0.0);
        m_arrive->setDuration(int(std::lround(300 * slowMotion())));
        m_arrive->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_arrive, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_offset = v.toDouble();
            place();
        });
        QPointer<QVariantAnimation> arrive(m_arrive);
        QTimer::singleShot(int(std::lround(100 * slowMotion())), this, [arrive] {
            if (arrive) arrive->start();
        });
    }
    m_page->show();
    refresh();
    placeTopBar(animated && isVisible());
    place();
    // The new page takes the keyboard before the leaving one hides: hiding
    // it would hand the keyboard on to the next control on the way, and
    // letting go of it is heard as that control again; the new page's
    // first control is heard once. A page not on screen yet takes it as
    // it shows.
    if (m_page->isVisible()) focusPage();
    if (leaving) leaving->hide();
}

void OnboardingScreen::focusPage()
{
    if (!m_page || !m_page->isVisible()) return;
    for (const QPointer<OptionRow>& row : m_choices)
        if (row && row->on()) return row->setFocus(Qt::OtherFocusReason);
    for (QWidget* at = m_page->nextInFocusChain(); at && at != m_page; at = at->nextInFocusChain())
        if (m_page->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
            !at->focusProxy())
            return at->setFocus(Qt::OtherFocusReason);
}

void OnboardingScreen::focusChoice()
{
    for (const QPointer<OptionRow>& row : m_choices)
        if (row && row->on() && !row->hasFocus()) row->setFocus(Qt::OtherFocusReason);
}

void OnboardingScreen::refresh()
{
    for (const auto& refresher : m_refreshers) refresher();
    // A choice is one Tab stop, on its chosen row (the first while none is
    // chosen), as a group of radio buttons is; the arrows move within it.
    const auto chosen = std::find_if(m_choices.cbegin(), m_choices.cend(),
                                     [](const QPointer<OptionRow>& row) { return row && row->on(); });
    const auto stop = chosen != m_choices.cend() ? chosen : m_choices.cbegin();
    for (auto at = m_choices.cbegin(); at != m_choices.cend(); ++at)
        if (*at) (*at)->setFocusPolicy(at == stop ? Qt::StrongFocus : Qt::ClickFocus);
    if (m_page) place();
}

void OnboardingScreen::place()
{
    if (!m_page) return;
    const double W = width();
    const double H = height();
    const int column = int(std::floor(m_layout.column));
    const int pageHeight = m_page->heightForWidth(column) > 0 ? m_page->heightForWidth(column) : m_page->sizeHint().height();
    const double total = pageHeight + m_layout.top + m_layout.bottom;
    const double contentHeight = std::max(H, total);
    m_scroll->setGeometry(rect());
    m_content->resize(int(W), int(std::ceil(contentHeight)));
    // A short page sits in the middle of the window; a tall one scrolls.
    const double y = (contentHeight - total) / 2 + m_layout.top;
    const double x = (W - column) / 2 + m_offset;
    m_page->setGeometry(int(std::round(x)), int(std::round(y)), column, pageHeight);
    if (m_ghost) m_ghost->move(m_ghost->x(), m_ghost->y());
}

bool OnboardingScreen::backShown() const
{
    return m_backFade->shown();
}

bool OnboardingScreen::skipShown() const
{
    return m_skipFade->shown();
}

void OnboardingScreen::placeTopBar(bool animated)
{
    const Onboarding::Step step = m_setup.step();
    using S = Onboarding::Step;
    const bool back = step == S::use || step == S::start || step == S::review || step == S::coworker;
    const bool skip = step != S::adding && step != S::finishing;
    m_backFade->setShown(back, animated);
    m_skipFade->setShown(skip, animated);
    m_back->move(int(std::round(m_chromeRight + 8.8)), 22);
    const QSize pill = m_skip->sizeHint();
    m_skip->setGeometry(width() - 22 - pill.width(), 22, pill.width(), pill.height());
    m_back->raise();
    m_skip->raise();
}

void OnboardingScreen::setChromeRight(double x)
{
    if (x == m_chromeRight) return;
    m_chromeRight = x;
    placeTopBar();
}

void OnboardingScreen::resizeEvent(QResizeEvent*)
{
    const Layout now = layoutFor(size());
    const bool rebuild = now.compact != m_layout.compact || int(now.column) != int(m_layout.column);
    m_layout = now;
    if (rebuild && m_page) {
        // The pages are built for one column and one layout.
        m_page->deleteLater();
        m_page->hide();
        m_page = nullptr;
        showStep(false);
    }
    placeTopBar();
    place();
}

bool OnboardingScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::LayoutRequest) place();
    return QWidget::eventFilter(watched, event);
}

void OnboardingScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

void OnboardingScreen::mousePressEvent(QMouseEvent* event)
{
    // The white surface moves the window, as a title bar would: presses
    // that no control took arrive here.
    if (event->button() == Qt::LeftButton)
        if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
}

void OnboardingScreen::showEvent(QShowEvent*)
{
    if (!m_keys)
        m_keys = new EventMonitor({QEvent::KeyPress}, [this](QEvent* event) { return handleKey(static_cast<QKeyEvent*>(event)); });
    // Shown again over the window, it takes the keyboard onto its page.
    QTimer::singleShot(0, this, [this] {
        QWidget* focus = QApplication::focusWidget();
        if (isVisible() && !(focus && isAncestorOf(focus))) focusPage();
    });
}

void OnboardingScreen::hideEvent(QHideEvent*)
{
    if (m_keys) {
        m_keys->remove();
        m_keys = nullptr;
    }
}

bool OnboardingScreen::handleKey(QKeyEvent* event)
{
    if (!WindowServices::isMainWindowKey(event)) return false;
    if (!isVisible()) return false;
    if (MenuCenter::shared().current()) return false;
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QWidget* focus = QApplication::focusWidget();
    const bool editing = qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus);
    using S = Onboarding::Step;
    const S step = m_setup.step();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (modifiers || editing || (step != S::use && step != S::start)) return false;
        const bool forward = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down;
        if (step == S::start) {
            m_setup.setChoice(forward ? 1 : 0);
        } else {
            int at = m_setup.use() ? static_cast<int>(*m_setup.use()) + (forward ? 1 : -1) : (forward ? 0 : 2);
            at = std::clamp(at, 0, 2);
            m_setup.setUse(static_cast<Onboarding::Use>(at));
        }
        // The chosen row takes the keyboard: a reader hears the choice.
        focusChoice();
        return true;
    }
    case Qt::Key_BracketLeft:
        // Shortcuts on this desktop are Ctrl chords: Back is Ctrl+[, as its tooltip says.
        if (modifiers != Qt::ControlModifier) return false;
        m_setup.back();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers) return false;
        // A key typed in the key field is saved by the field itself.
        if (editing && step != S::profile && !m_setup.keyDraft().trimmed().isEmpty()) return false;
        m_setup.next();
        return true;
    default: return false;
    }
}

} // namespace corbelia
