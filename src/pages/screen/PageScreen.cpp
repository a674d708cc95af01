/*
 * Builds a full-window page: a ground widget carrying the page column is handed to a layer-pop
 * view, and a header of glass pills lies over its top edge. Growth starts from the column's
 * callback or a 150 ms timer, whichever comes first, and 220 ms later the canvas is told to finish
 * leaving. Lock state runs in a circle: the column's settings reach the header through
 * setLocked(), and a click on the lock goes back through onUnlock to the column. The header lays
 * itself out from the right, so the trail gets what the tools and lock pills leave.
 */
#include "pages/screen/PageScreen.h"

#include "chrome/ChromeCanvas.h"
#include "chrome/CanvasWindow.h"
#include "chrome/ChromeMenuItems.h"
#include "chrome/ChromeServices.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/LayerPop.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "library/Library.h"
#include "pages/tools/MenuAnchor.h"
#include "pages/tools/PageMenu.h"
#include "pages/screen/PageColumn.h"
#include "pages/screen/PageTitleField.h"
#include "pages/screen/RestingText.h"
#include "pages/editor/PageTextView.h"
#include "pages/screen/ScreenTrail.h"

#include <QPainter>
#include <QTextDocument>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <limits>

namespace corbelia {

namespace {

constexpr double outer = 13.2;
// This comes to 836: a header must be wider than that for the lock pill to carry its word beside
// the symbol.
constexpr double wideHeader = 760 * 1.1;

class Ground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), PageScreen::paper()); }
};

} // namespace

// An unchanged state returns early, so a settingsShown signal about some other setting costs no
// new layout.
void PageChrome::setLocked(bool locked)
{
    if (m_locked == locked) return;
    m_locked = locked;
    refresh();
}

double PageChrome::trailRoom(double width, double leading, double toolsWidth, std::optional<double> lockWidth)
{
    if (width <= 0 || toolsWidth <= 0) return std::numeric_limits<double>::infinity();
    return width - leading - outer - 26.4 - toolsWidth - (lockWidth ? *lockWidth + 8.8 : 0);
}

PageChrome::PageChrome(Node node, ChromeCanvas& model, QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_model(model)
{
    setObjectName(QStringLiteral("PageChrome"));
    // Callbacks that reach back into the header test this guarded pointer first, so one that runs
    // after the header is gone does nothing.
    QPointer<PageChrome> self(this);
    m_trail = new ScreenTrail(
        m_node, m_model, [self] { if (self) self->goHome(); }, [self] { if (self) self->goBack(); },
        [self](const QString& folder) {
            if (self) self->m_model.show(folder);
        },
        this);
    // The page renamed elsewhere while open changes the trail's width.
    connect(m_trail, &ScreenTrail::sizeChanged, this, &PageChrome::place);

    m_lock = new GlassPill(false, false, this);
    m_lock->setObjectName(QStringLiteral("LockPill"));
    m_lockButton = new GlassButton(false, [](const QRectF& r) { return Effects::capsule(r); }, false);
    m_lockButton->setObjectName(QStringLiteral("unlock"));
    m_lockButton->setToolTip(QStringLiteral("Locked \u00B7 click to unlock"));
    // Symbol and word are centred as one group. For a word 50 wide the group is 12.65 + 6.6 + 50 =
    // 69.25, which leaves 11 on either side in the 91.25 that refresh() gives the button. The
    // numbers in both places have to change together.
    m_lockButton->setLabelPainter([self](QPainter& p, const QRectF& r) {
        if (!self) return;
        const QColor ink = QColor::fromRgbF(1, 1, 1, 0.62f);
        const bool wide = self->lockWide();
        const QFont font = interFont(14.3, 500);
        const double text = wide ? std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Locked"))) : 0;
        const double content = 12.65 + (wide ? 6.6 + text : 0);
        const double x = r.center().x() - content / 2;
        Symbols::draw(p, QRectF(x, r.top(), 12.65, r.height()), QStringLiteral("lock"), ink, 12.65);
        if (wide) {
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRectF(x + 12.65 + 6.6, r.top(), text + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Locked"));
        }
    });
    connect(m_lockButton, &QAbstractButton::clicked, this, [self] {
        if (!self) return;
        if (self->onUnlock) self->onUnlock();
    });
    m_lock->addItem(m_lockButton);

    m_tools = new GlassPill(false, false, this);
    m_tools->setObjectName(QStringLiteral("PageToolsPill"));
    auto* search = new GlassIconButton(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), 36, 32, 13.6, false,
                                       chromeShortcut(QStringLiteral("search")), TooltipSide::bottom,
                                       [] { ChromeCommands::run(&ChromeCommands::openPalette); });
    search->setObjectName(QStringLiteral("search"));
    m_tools->addItem(search);
    // The references button is optional: the pill goes without it when there is no current
    // provider or make() returns null. The anchor is passed as a function, so it is worked out
    // when asked for and is an empty rectangle once the pill is gone.
    if (ReferencesButton* references = ReferencesButton::current()) {
        QPointer<GlassPill> pill(m_tools);
        if (QWidget* button = references->make([pill] { return pill ? menuAnchor(pill) : QRectF(); }))
            m_tools->addItem(button);
    }
    m_options = new GlassIconButton(QStringLiteral("ellipsis"), QStringLiteral("Page options"), 36, 32, 13.6, false,
                                    std::nullopt, TooltipSide::bottom, [self] {
                                        if (self) self->openPageMenu();
                                    });
    m_options->setObjectName(QStringLiteral("pageOptions"));
    m_tools->addItem(m_options);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [self] {
        if (self) self->m_options->setActive(MenuCenter::shared().isOpen(QStringLiteral("page:") + self->m_node.id));
    });
    // refresh() ends in place(), which reads the trail, the lock and the tools, so this first run
    // must come after all three are made.
    refresh();
}

bool PageChrome::lockWide() const
{
    return width() == 0 || width() > wideHeader;
}

// The button's design size is set before the pill's size hint is read, and the pill is sized
// before place() positions it. Without the word the button is 11 + 12.65 + 11 = 34.65 wide, and
// its accessible name then says what a click does, as no text is visible.
void PageChrome::refresh()
{
    m_lock->setVisible(m_locked);
    const bool wide = lockWide();
    const double text = wide ? std::ceil(QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(QStringLiteral("Locked"))) : 0;
    m_lockButton->setDesignSize(QSizeF(11 + 12.65 + (wide ? 6.6 + text : 0) + 11, 35.2));
    m_lockButton->setAccessibleName(wide ? QStringLiteral("Locked") : QStringLiteral("Unlock page"));
    m_lockButton->setAccessibleDescription(wide ? QStringLiteral("Unlocks the page") : QString());
    m_lock->resize(m_lock->sizeHint());
    place();
}

void PageChrome::goHome()
{
    m_model.show(std::nullopt);
}

// The canvas clears its open page only when the provider reports that it did not go back.
void PageChrome::goBack()
{
    if (!askProvider(&CanvasWindow::goBack)) m_model.setOpenPage(std::nullopt);
}

void PageChrome::openPageMenu()
{
    PageMenu::shared().open(m_model.library(), m_node, menuAnchor(m_tools), m_options);
}

void PageChrome::place()
{
    const double leading = ScreenTrail::leadingPad(this);
    const QSize tools = m_tools->sizeHint();
    m_tools->setGeometry(int(std::lround(width() - outer - tools.width())), int(outer), tools.width(), tools.height());
    std::optional<double> lockWidth;
    if (m_locked) {
        const QSize lock = m_lock->sizeHint();
        lockWidth = lock.width();
        m_lock->setGeometry(int(std::lround(m_tools->x() - 8.8 - lock.width())), int(outer), lock.width(), lock.height());
    }
    // The room goes in first because the trail's size hint depends on it. A changed trail can
    // signal sizeChanged and re-enter place(), which ends there because ItemTrail ignores a room
    // it already has.
    m_trail->setRoom(trailRoom(width(), leading, tools.width(), lockWidth));
    m_trail->setGeometry(int(leading), int(outer), std::max(0, m_trail->sizeHint().width()), 44);
}

void PageChrome::resizeEvent(QResizeEvent*)
{
    // A full refresh rather than place() alone, since the new width may cross the limit in
    // lockWide() and change the lock button's size.
    refresh();
}

// The screen -------------------------------------------------------------------

QColor PageScreen::paper()
{
    return QColor(247, 247, 247);
}

QPointF PageScreen::anchor(std::optional<QPointF> origin, QSizeF size)
{
    return LayerPop::screenAnchor(origin, size);
}

PageScreen::PageScreen(Node node, ChromeCanvas& model, std::optional<QPointF> origin, QWidget* parent)
    : QWidget(parent)
    , m_node(std::move(node))
    , m_model(model)
    , m_origin(origin)
{
    setObjectName(QStringLiteral("PageScreen"));
    m_pop = new LayerPopView(this);
    m_ground = new Ground;
    m_ground->setObjectName(QStringLiteral("PageScreenGround"));
    QPointer<PageScreen> self(this);
    m_column = new PageColumn(model.library(),
                              {m_node, true, 66, paper(), 70.4, [self] {
                                   if (!self) return;
                                   self->grow();
                                   // A titled page with words in it is there
                                   // to be read: the keyboard rests in its
                                   // text until the person goes into it.
                                   PageTextView* text = self->m_column->editor();
                                   // An empty QTextDocument already counts one character, its
                                   // final paragraph separator, so this asks for at least two
                                   // characters of text. On an untitled page the focus proxy is
                                   // the title field, and the first test fails.
                                   if (self->focusProxy() == text && text && text->document()->characterCount() > 2)
                                       RestingText::begin(text);
                               }},
                              m_ground);
    // The full-window page is the main view: a chip's item opens beside it in a new pane.
    if (m_column->editor()) m_column->editor()->inMain = true;
    // The screen opens onto an untitled page's title, else its text.
    if (m_column->titleField()->text().isEmpty()) setFocusProxy(m_column->titleField());
    else if (m_column->editor()) setFocusProxy(m_column->editor());
    m_chrome = new PageChrome(m_node, model, this);
    m_chrome->onUnlock = [self] {
        if (self) self->m_column->unlock();
    };
    // The signal below tells only of later changes, so the state at opening is read here once.
    m_chrome->setLocked(m_column->settings().locked);
    connect(m_column, &PageColumn::settingsShown, m_chrome, [self] {
        if (self) self->m_chrome->setLocked(self->m_column->settings().locked);
    });
    m_pop->set(LayerPop::screen(false, m_origin, size(), m_ground));
    // A slow page grows while it is still loading.
    QTimer::singleShot(150, this, [self] {
        if (self) self->grow();
    });
}

PageScreen::~PageScreen() = default;

// Runs once: m_grown turns the later of the callback and the timer into a no-op. The delayed call
// has this screen as its context, so it is dropped if the screen goes first, and the guarded
// pointer covers a canvas that goes first.
void PageScreen::grow()
{
    if (m_grown) return;
    m_grown = true;
    m_pop->set(LayerPop::screen(true, m_origin, size(), m_ground));
    const QString id = m_node.id;
    QPointer<ChromeCanvas> model(&m_model);
    QTimer::singleShot(220, this, [model, id] {
        if (model) model->finishLeaving(id);
    });
}

// m_grown rules out the wait before growth starts, when the pop view still holds its opening
// state.
bool PageScreen::settled() const
{
    return m_grown && m_pop->phase() == LayerPopView::Phase::shown && m_pop->settled();
}

void PageScreen::setHeaderShown(bool shown)
{
    m_headerShown = shown;
    // Both reasons for hiding are kept as separate flags, so ending one cannot undo the other:
    // setHeaderShown(true) during a leave shows nothing until setLeaving(false).
    m_chrome->setVisible(m_headerShown && !m_leaving);
}

void PageScreen::setLeaving(bool leaving)
{
    m_leaving = leaving;
    setAttribute(Qt::WA_TransparentForMouseEvents, leaving);
    m_chrome->setVisible(m_headerShown && !m_leaving);
}

// The ground is resized before the column, which takes its rectangle from it. The header is 57
// high (13.2 + 44, rounded) and is raised to stay above the pop view.
void PageScreen::resizeEvent(QResizeEvent*)
{
    m_pop->setGeometry(rect());
    m_ground->resize(size());
    m_column->setGeometry(m_ground->rect());
    m_chrome->setGeometry(0, 0, width(), int(std::lround(outer + 44)));
    m_chrome->raise();
}

} // namespace corbelia
