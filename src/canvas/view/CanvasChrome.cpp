/*
 * Creates the controls that lie over the canvas and keeps them placed along its top and bottom
 * edges. Nearly every change in the model ends in one layout pass, which takes the widths reported
 * by the previous pass, derives the rules for the rows, places the controls and reports their new
 * frames. When the new widths would alter the rules, one more pass follows. The folder being left
 * is held apart from the model's current folder, so that the trail can fade out after the model
 * has moved on. The widgets belong to the host; this object withdraws their frames when it goes.
 */
#include "canvas/view/CanvasChrome.h"

#include "canvas/view/Breadcrumb.h"
#include "canvas/model/CanvasModel.h"
#include "chrome/ActionsPillShell.h"
#include "chrome/CanvasInput.h"
#include "chrome/CanvasSurfaces.h"
#include "chrome/ChromeFrames.h"
#include "chrome/ChromeMenuItems.h"
#include "chrome/CanvasWindow.h"
#include "chrome/ChromeServices.h"
#include "chrome/FileOpening.h"
#include "canvas/view/Dock.h"
#include "canvas/view/RenameField.h"
#include "chrome/SpacePill.h"
#include "chrome/UpdateChip.h"
#include "interface/Announcer.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/ZoomControl.h"
#include "library/Library.h"
#include "platform/Defaults.h"

#include <QGraphicsOpacityEffect>
#include <QLocale>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace corbelia {

namespace {

// The count in the bottom left: one line of small grey text.
class CountLabel : public QWidget {
public:
    // Holds no text of its own: both the size and the painting ask the chrome for the count, so
    // the label needs a layout and a repaint when the count changes.
    CountLabel(CanvasChrome& chrome, QWidget* parent)
        : QWidget(parent)
        , m_chrome(chrome)
    {
        setObjectName(QStringLiteral("CanvasCount"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double maxWidth = ChromeLayout::unbounded;
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(interFont(13.2, 400));
        // The layout sets the maximum before it asks for this size; text that is longer is elided
        // when painted.
        const double w = std::min(maxWidth, std::ceil(metrics.horizontalAdvance(m_chrome.countText())));
        return QSize(int(std::max(0.0, w)), int(std::ceil(metrics.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QFont font = interFont(13.2, 400);
        p.setFont(font);
        p.setPen(QColor(110, 110, 115));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_chrome.countText(), Qt::ElideRight, width()));
    }

private:
    CanvasChrome& m_chrome;
};

} // namespace

// Pure arithmetic on widths, where a width of 0 means not known yet and leaves the values that
// depend on it at their defaults. For a window 1200 wide with no reserve, actions 100, dock 400
// and zoom 150, the inset is 106, the crumb room 954.4 and the count may take 373.6.
ChromeLayout ChromeLayout::make(double width, bool fullScreen, bool leaving, double actionsWidth, double dockWidth,
                                double zoomWidth, double leadingReserve)
{
    ChromeLayout l;
    l.leadingInset = std::max(fullScreen ? 13.2 : 106, leadingReserve);
    if (width > 0 && actionsWidth > 0) l.crumbRoom = width - l.leadingInset - 13.2 - 26.4 - actionsWidth;
    // Home needs a crumb room of about 246.4 and Back about 123.2, so in a narrowing window Home
    // goes first.
    l.showsHome = l.crumbRoom - 105.6 - 8.8 >= 132;
    l.showsBack = l.crumbRoom - 52.8 - 8.8 >= 61.6;
    // What the space pill must leave free for the buttons while a trail shows: 114.4 with both,
    // 61.6 with Back alone, 8.8 with neither. In the example above that leaves it 840.
    const double reserve = !leaving ? 0 : (l.showsHome ? 61.6 : 8.8) + (l.showsBack ? 52.8 : 0);
    l.spaceRoom = l.crumbRoom - reserve;
    if (width > 0 && dockWidth > 0) l.countMaxWidth = std::max(0.0, (width - dockWidth) / 2 - 17.6 - 8.8);
    // True when the zoom control, with a gap of 8.8, would reach into the centred dock. At 1200
    // its side is at 1028 and the dock ends at 800; at 700 it is 528 against 550, so the control
    // is lifted above the dock.
    if (width > 0 && dockWidth > 0 && zoomWidth > 0) l.liftsZoom = width - 13.2 - zoomWidth - 8.8 < (dockWidth + width) / 2;
    l.compactDock = width > 0 && width <= 770;
    return l;
}

// Builds the controls first and connects the model afterwards, so no handler meets a control that
// is not made yet. Placing them is left to the first layout.
CanvasChrome::CanvasChrome(CanvasModel& model, QWidget* host)
    : QObject(host)
    , m_model(model)
    , m_alive(&model)
    , m_host(host)
{
    setObjectName(QStringLiteral("CanvasChrome"));
    // Top row.
    m_space = new SpacePill(model, host);

    m_crumbs = new QWidget(host);
    m_crumbs->setObjectName(QStringLiteral("CrumbGroup"));
    m_crumbsFade = new QGraphicsOpacityEffect(m_crumbs);
    m_crumbsFade->setOpacity(1);
    // An enabled effect draws the group through an offscreen picture; at full opacity it is
    // switched off and the widgets paint directly.
    m_crumbsFade->setEnabled(false);
    m_crumbs->setGraphicsEffect(m_crumbsFade);
    m_home = new GlassCircle(QStringLiteral("house"), QStringLiteral("Home"), 13.6, false, std::nullopt,
                             [this] { m_model.show(std::nullopt); }, m_crumbs);
    m_home->setObjectName(QStringLiteral("home"));
    m_back = new GlassCircle(QStringLiteral("arrow.left"), QStringLiteral("Back"), 13.6, false, std::nullopt,
                             [this] {
                                 // The window gets the first say about going back; the model goes
                                 // up a level only when the window did not do it.
                                 if (!askProvider(&CanvasWindow::goBack)) m_model.goUp();
                             },
                             m_crumbs);
    m_back->setObjectName(QStringLiteral("back"));
    m_trail = new Breadcrumb(model, m_crumbs);
    connect(m_trail, &Breadcrumb::sizeChanged, this, [this] { layout(); });

    auto* actions = new ActionsPillShell(QStringLiteral("View options"), [this](const QRectF&) { openViewMenu(); }, host);
    actions->setObjectName(QStringLiteral("ActionsPill"));
    actions->menuButton()->setObjectName(QStringLiteral("viewOptions"));
    m_actions = actions;
    connect(actions, &ActionsPillShell::sizeChanged, this, [this] { layout(); });

    // Bottom row.
    m_count = new CountLabel(*this, host);
    ZoomControl::Config zoom;
    zoom.percent = model.zoomPercent();
    zoom.rolls = false;
    zoom.resetShortcut.emplace(QString::fromUtf8("⌘0"));
    zoom.tipSide = TooltipSide::top;
    // Steps start from the target zoom and not from the one on screen, so a second click during
    // the glide adds up: 1.0 goes to 1.2 and then to 1.44.
    zoom.zoomOut = [this] { m_model.zoom(m_model.targetZoom() / 1.2, std::nullopt, true); };
    zoom.reset = [this] { m_model.zoom(1.0, std::nullopt, true); };
    zoom.zoomIn = [this] { m_model.zoom(m_model.targetZoom() * 1.2, std::nullopt, true); };
    m_zoom = new ZoomControl(zoom, host);
    m_zoom->setObjectName(QStringLiteral("ZoomPill"));
    m_dock = new Dock(model, host);

    m_fadeAnimation = new QVariantAnimation(this);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFade(v.toDouble()); });
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
        // A folder may be open again by the time the fade ends, and then its trail must stay.
        // Otherwise the old folder is let go, and the opacity is put back while the layout hides
        // the group, ready for the next folder.
        if (!m_model.folderID()) {
            m_leaving.reset();
            setFade(1);
            layout();
        }
    });

    // Starts with the folder the model is already in, so the first layout shows its trail without
    // waiting for a change.
    m_leaving = model.folderID();
    const auto relayout = [this] { layout(); };
    connect(&m_model, &CanvasModel::folderChanged, this, [this] { folderChanged(); });
    connect(&m_model, &CanvasModel::selectionChanged, this, relayout);
    connect(&m_model, &CanvasModel::cardsChanged, this, relayout);
    connect(&m_model, &CanvasModel::overviewChanged, this, relayout);
    connect(&m_model, &CanvasModel::screensChanged, this, relayout);
    connect(&m_model, &CanvasModel::showTrashChanged, this, relayout);
    connect(&m_model, &CanvasModel::frameInWindowChanged, this, relayout);
    connect(&m_model, &CanvasModel::zoomPercentChanged, this, [this] { refreshZoom(); });
    connect(&m_model, &CanvasModel::zoomChanged, this, [this] { refreshZoom(); });
    // The glide to a new zoom moves no focus: the level it goes to is said
    // once, in the control's own words, as the control already shows it.
    connect(&m_model, &CanvasModel::zoomStepped, this, [this] { Announcer::announce(m_zoom->levelString()); });
    connect(&m_model, &CanvasModel::targetsChanged, this, [this] {
        const auto& up = m_model.upTarget();
        m_home->setActive(up && up->key == QLatin1String("home"));
        m_back->setActive(up && up->key == QLatin1String("back"));
        // Crumbs read the drop target while painting, unlike Home and Back, which are told; a
        // repaint is what makes them light up or dim.
        for (QWidget* w : m_trail->findChildren<QWidget*>()) w->update();
    });
    // A rename or a move changes the revision, which the trail compares before it decides to
    // rebuild.
    connect(&m_model.library(), &Library::revisionChanged, this, relayout);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] {
        if (auto* more = m_actions->findChild<GlassIconButton*>(QStringLiteral("viewOptions")))
            more->setActive(MenuCenter::shared().isOpen(QStringLiteral("view")));
    });
}

GlassPill& CanvasChrome::actionsPill() const
{
    return m_actions->pill();
}

UpdateChip& CanvasChrome::updateChip() const
{
    return m_actions->updateChip();
}

CanvasChrome::~CanvasChrome()
{
    // The model can be gone first, and then there are no frames to withdraw. The trail's own keys
    // are left to the trail's destructor.
    if (!m_alive) return;
    for (const char* key : {"dock", "upload", "zoom", "actions", "space", "count", "home", "back"})
        m_model.removeChromeFrame(QString::fromLatin1(key));
}

QString CanvasChrome::spaceName() const
{
    return m_space->spaceName();
}

// A selection takes the place of the total: "3 selected" rather than "40 items". Only exactly one
// makes the singular, so an empty folder reads "0 items". The number is written in the user's
// locale.
QString CanvasChrome::countText() const
{
    const QLocale locale;
    QString text;
    if (!m_model.selection().isEmpty()) {
        text = locale.toString(qlonglong(m_model.selection().size())) + QStringLiteral(" selected");
    } else {
        // The count is not a const call on the model, hence the cast.
        const qsizetype n = const_cast<CanvasModel&>(m_model).placedCount();
        text = locale.toString(qlonglong(n)) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    }
    if (m_model.overview()) text += QStringLiteral(" · Click an item to zoom in");
    return text;
}

// Any one of these hides the top row in the layout; the bottom row does not ask.
bool CanvasChrome::covered() const
{
    return m_model.openPage() || m_model.openLink() || FileOpening::showing() || m_model.showTrash();
}

// The one place that changes the opacity, so the stored value, which a new fade starts from, and
// the effect stay in step.
void CanvasChrome::setFade(double value)
{
    m_fade = value;
    m_crumbsFade->setOpacity(value);
    m_crumbsFade->setEnabled(value < 1);
}

// Entering a folder shows the trail at full strength at once, and a jump to the top removes it at
// once. Any other way to the top fades it, with the old folder still held so that the layout goes
// on drawing its trail. The jump flag is cleared as it is read, so it counts for one change.
void CanvasChrome::folderChanged()
{
    const bool jump = m_model.chromeJump();
    m_model.clearChromeJump();
    if (const auto& folder = m_model.folderID()) {
        // Stopping a running fade part way does not send its finished signal, so the folder set
        // next is not cleared by the old animation.
        m_fadeAnimation->stop();
        m_leaving = folder;
        setFade(1);
    } else if (jump) {
        m_fadeAnimation->stop();
        m_leaving.reset();
        setFade(1);
    } else {
        m_fadeAnimation->stop();
        // Starts from the present opacity: a fade that is cut off at 0.4 goes on from 0.4 without
        // a flash.
        m_fadeAnimation->setStartValue(m_fade);
        m_fadeAnimation->setEndValue(0.0);
        // The duration stays at least 1 ms however small the motion factor is.
        m_fadeAnimation->setDuration(std::max(1, int(std::lround(120 * slowMotion()))));
        m_fadeAnimation->setEasingCurve(timingCurve(0.22, 1, 0.36, 1));
        m_fadeAnimation->start();
    }
    layout();
}

void CanvasChrome::refreshZoom()
{
    const double target = m_model.targetZoom();
    // The two flags tell whether the target can still go down or up. The bounds sit slightly
    // inside 0.2 and 2.5, so a target that lands there with a rounding error still counts as at
    // the end.
    m_zoom->setLevel(m_model.zoomPercent(), target > 0.201, target < 2.499);
    layout();
}

// Runs in a fixed order: rules from the last reported frames, the top row from both ends towards
// the trail, the bottom row, then the new frames. Sizes are asked for only after the setting that
// changes them has been made.
void CanvasChrome::layout()
{
    // Placing a control can send its size signal, which is connected to this method; such a nested
    // call is dropped, and the check at the end catches a width that changed.
    if (m_laying) return;
    m_laying = true;
    const double width = m_host->width();
    const double height = m_host->height();
    const QHash<QString, QRectF> frames = m_model.chromeFrames();
    const bool fullScreen = askProvider(&CanvasSurfaces::fullScreen);
    // A menu bar in the window's top strip pushes the top row to its right.
    const double reserve = WindowTopRow::reserve(m_model.frameInWindow().x());
    m_layout = ChromeLayout::make(width, fullScreen, m_leaving.has_value(), frames.value("actions").width(),
                                  frames.value("dock").width(), frames.value("zoom").width(), reserve);
    const ChromeLayout& l = m_layout;

    // Top row: hidden at once while something covers the canvas.
    const bool top = !covered();
    const int rowY = int(std::round(13.2));
    const QSize actions = m_actions->sizeHint();
    m_actions->setGeometry(int(std::round(width - 13.2 - actions.width())), rowY, actions.width(), actions.height());
    m_actions->setVisible(top);

    // The room is given before the trail is placed, because the trail starts at the pill's right
    // edge and reads its width below.
    m_space->setRoom(l.spaceRoom);
    m_space->move(int(std::round(l.leadingInset)), rowY);
    m_space->setVisible(top);

    // Asks for the folder being left, not the current one, so the group stays up through the fade.
    const bool crumbs = top && m_leaving.has_value();
    m_crumbs->setVisible(crumbs);
    // With no folder open the trail is merely fading out, and clicks pass through it.
    m_crumbs->setAttribute(Qt::WA_TransparentForMouseEvents, !m_model.folderID());
    if (crumbs) {
        // Runs along the group from its left edge: with both buttons shown the trail starts at
        // 105.6, with one at 52.8, with none at 0.
        double x = 0;
        m_home->setVisible(l.showsHome);
        if (l.showsHome) {
            m_home->setGeometry(0, 0, 44, 44);
            x += 44 + 8.8;
        }
        m_back->setVisible(l.showsBack);
        if (l.showsBack) {
            m_back->setGeometry(int(std::round(x)), 0, 44, 44);
            x += 44 + 8.8;
        }
        const double left = l.leadingInset + m_space->width() + 8.8;
        // Until the width of the actions has been reported the crumb room is infinite, and the
        // room is measured from the actual sizes instead. Afterwards, with 954.4 of crumb room, a
        // space pill of 200 and both buttons, the trail gets 640.
        const double room = std::isinf(l.crumbRoom) ? std::max(0.0, width - left - x - 13.2 - actions.width() - 8.8)
                                                    : l.crumbRoom - m_space->width() - 8.8 - x;
        m_trail->rebuild(m_leaving, room);
        const QSize trail = m_trail->sizeHint();
        m_trail->setGeometry(int(std::round(x)), 0, trail.width(), 44);
        // The group is only as wide as its contents, so the canvas beside it keeps its mouse
        // events.
        m_crumbs->setGeometry(int(std::round(left)), rowY, int(std::ceil(x + trail.width())), 44);
    } else {
        // No room means an empty trail, which also withdraws its crumbs as drop targets.
        m_trail->rebuild(std::nullopt, 0);
    }

    // Bottom row.
    m_dock->setCompact(l.compactDock);
    const QSize dock = m_dock->sizeHint();
    m_dock->setGeometry(int(std::round((width - dock.width()) / 2)), int(std::round(height - 13.2 - dock.height())),
                        dock.width(), dock.height());
    const QSize zoom = m_zoom->sizeHint();
    // Lifted, the control stands 66 from the bottom edge instead of 13.2.
    const double zoomBottom = l.liftsZoom ? 66 : 13.2;
    m_zoom->setGeometry(int(std::round(width - 13.2 - zoom.width())), int(std::round(height - zoomBottom - zoom.height())),
                        zoom.width(), zoom.height());
    // The member is a plain widget pointer, but the constructor puts a CountLabel in it, so the
    // cast holds.
    auto* count = static_cast<CountLabel*>(m_count);
    count->maxWidth = l.countMaxWidth;
    const QSize countSize = count->sizeHint();
    count->setGeometry(int(std::round(17.6)), int(std::round(height - 24.31 - countSize.height())), countSize.width(),
                       countSize.height());
    // The text can change while its size stays the same, and then the new geometry alone would not
    // repaint it.
    count->update();
    // Puts the controls above the host's other children; the last one raised, the dock, ends on
    // top.
    for (QWidget* w : {static_cast<QWidget*>(m_space), m_crumbs, static_cast<QWidget*>(m_actions), m_count,
                       static_cast<QWidget*>(m_zoom), static_cast<QWidget*>(m_dock)})
        w->raise();
    reportFrames();
    m_laying = false;
    // A frame that changed width feeds the next pass once (the rules read
    // the previous pass's frames).
    const ChromeLayout again = ChromeLayout::make(width, fullScreen, m_leaving.has_value(),
                                                  m_model.chromeFrames().value("actions").width(),
                                                  m_model.chromeFrames().value("dock").width(),
                                                  m_model.chromeFrames().value("zoom").width(), reserve);
    const bool changed = again.crumbRoom != l.crumbRoom || again.liftsZoom != l.liftsZoom ||
                         again.countMaxWidth != l.countMaxWidth;
    // The nested pass finds the settling flag set and cannot start a third, so two widths that
    // keep changing each other do not loop. The very first pass is the plain case: it knows no
    // widths, reports them, and the second uses them. Whether Home and Back show follows from the
    // crumb room, so they need no comparison of their own.
    if (changed && !m_settling) {
        m_settling = true;
        layout();
        m_settling = false;
    }
}

void CanvasChrome::reportFrames()
{
    // The update chip is part of the actions: the trail leaves room for both.
    const bool actions = m_actions->isVisible() || !m_host->isVisible();
    reportChromeFrame(m_model, QStringLiteral("actions"), actions ? m_actions : nullptr);
    reportChromeFrame(m_model, QStringLiteral("space"), m_space->isHidden() ? nullptr : m_space);
    // Home and Back keep their own hidden state when the group around them is hidden, so the group
    // has to be asked as well.
    const bool crumbs = !m_crumbs->isHidden();
    reportChromeFrame(m_model, QStringLiteral("home"), crumbs && !m_home->isHidden() ? m_home : nullptr);
    reportChromeFrame(m_model, QStringLiteral("back"), crumbs && !m_back->isHidden() ? m_back : nullptr);
    if (crumbs)
        m_trail->reportFrames();
    else
        m_trail->forgetFrames();
    reportChromeFrame(m_model, QStringLiteral("count"), m_count);
    reportChromeFrame(m_model, QStringLiteral("zoom"), m_zoom);
    m_dock->reportFrames();
}

// Builds the entries anew at each opening, so the empty state, the shortcut text and the tick are
// those of that moment.
void CanvasChrome::openViewMenu()
{
    CanvasModel* model = &m_model;
    const bool empty = m_model.folderNodes().isEmpty();
    std::vector<MenuEntry> entries;
    entries.push_back(chromeMenuItem(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Fit to content"),
                               [model] { model->zoomToFit(); }, std::nullopt, empty));
    entries.push_back(chromeMenuItem(QStringLiteral("1.magnifyingglass"), QStringLiteral("Zoom to 100%"),
                               [model] { model->zoom(1.0, std::nullopt, true); }, QStringLiteral("⌘0")));
    entries.push_back(chromeSeparator());
    std::optional<QString> cleanUpKeys;
    // The keys are shown only if a shortcut service is there and has a label that is not empty;
    // otherwise the entry stands without any.
    if (CanvasShortcuts* shortcuts = CanvasShortcuts::current())
        if (const QString text = shortcuts->label(QStringLiteral("cleanUp")); !text.isEmpty()) cleanUpKeys = text;
    entries.push_back(chromeMenuItem(QStringLiteral("square.grid.2x2"), QStringLiteral("Clean up"),
                               [model] { model->cleanUp(CleanUpOrder::position, true); }, cleanUpKeys, empty));
    entries.push_back(chromeSeparator());
    // Dots count as on until the setting is first stored. The action writes the opposite of the
    // value read here, the same one the tick shows, and repaints the host.
    const bool dots = Defaults::shared().boolean(QStringLiteral("showDots"), true);
    MenuEntry showDots = chromeMenuItem(QString(), QStringLiteral("Show dots"), [this, dots] {
        Defaults::shared().set(QStringLiteral("showDots"), !dots);
        m_host->update();
    });
    showDots.item.checked = dots;
    entries.push_back(showDots);
    // The same "view" key is what the constructor's menu handler asks about to light the button
    // while the menu is open.
    MenuCenter::shared().toggle(QStringLiteral("view"), m_actions->frameInWindow(), MenuPlacement::bottomEnd, 236, entries,
                                false, m_actions->findChild<GlassIconButton*>(QStringLiteral("viewOptions")));
}

} // namespace corbelia
