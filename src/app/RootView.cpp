#include "app/RootView.h"
#include "app/TabStart.h"

#include "app/AppDelegate.h"
#include "app/AppModel.h"
#include "app/FrontScreenFocus.h"
#include "app/ItemLinks.h"
#include "app/QuitPageQuestion.h"
#include "app/LibraryAlerts.h"
#include "app/NavHistory.h"
#include "app/OnboardingWiring.h"
#include "app/PaletteWiring.h"
#include "app/SheetLayer.h"
#include "onboarding/Onboarding.h"
#include "onboarding/OnboardingLayer.h"
#include "onboarding/OnboardingScreen.h"
#include "app/Sheets.h"
#include "app/TrashedMention.h"
#include "app/ShortcutsLayer.h"
#include "app/TestCopyBadge.h"
#include "app/VeilBlur.h"
#include "coworker/panel/CoworkerPanel.h"
#include "app/WindowButtonsPill.h"
#include "app/WindowConfigurator.h"
#include "app/CanvasWiring.h"
#include "app/PaneWiring.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasChrome.h"
#include "chrome/SpacePill.h"
#include "canvas/view/CanvasScreen.h"
#include "coworker/Coworker.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/LiveResize.h"
#include "interface/MenuCenter.h"
#include "interface/Accessibility.h"
#include "interface/MenuLayer.h"
#include "platform/PlatformWords.h"
#include "interface/SurfaceViews.h"
#include "platform/Log.h"
#include "interface/Theme.h"
#include "interface/ToastLayer.h"
#include "interface/TooltipLayer.h"
#include "interface/WindowServices.h"
#include "interface/WindowFocus.h"
#include "library/Library.h"
#include "interface/Toasts.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageTextView.h"
#include "panes/MoveDialogLayer.h"
#include "panes/MoveDialog.h"
#include "pages/document/LinkDialog.h"
#include "pages/tools/LinkDialogLayer.h"
#include "panes/Panes.h"
#include "panes/PanesLayout.h"
#include "palette/Palette.h"
#include "palette/PaletteSheet.h"
#include "updates/Analytics.h"
#include "updates/UpdatePanel.h"
#include "updates/Updates.h"
#include "sketch/FileSketch.h"
#include "viewers/FileEdit.h"
#include "trash/TrashForever.h"
#include "trash/TrashForeverLayer.h"
#include "viewers/screen/UnsavedDialogLayer.h"
#include "viewers/Viewer.h"
#include "viewers/screen/ViewerScreen.h"
#include "websites/LinkCapture.h"

#include <QCloseEvent>
#include <cmath>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace corbelia {

// The surface stack: the window background with the surface inset on it.
class RootView::Surface : public QWidget {
public:
    explicit Surface(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("surfaceStack"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::ground());
    }
};

// What fills the window while the library has not opened: its failure
// sentence, and a way to look at the folder or choose another library.
class RootView::FailurePanel : public QWidget {
public:
    explicit FailurePanel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("libraryFailedPanel"));
        auto* column = new QVBoxLayout(this);
        column->setSpacing(18);
        column->addStretch();
        m_line = new QLabel(this);
        m_line->setAlignment(Qt::AlignCenter);
        m_line->setWordWrap(true);
        m_line->setFont(interFont(15.4, 400));
        QPalette palette = m_line->palette();
        palette.setColor(QPalette::WindowText, Theme::inkMuted());
        m_line->setPalette(palette);
        column->addWidget(m_line);
        m_buttons = new QWidget(this);
        auto* row = new QHBoxLayout(m_buttons);
        row->setSpacing(9);
        row->addStretch();
        m_show = new QPushButton(platformWords(QStringLiteral("Show in Finder")), m_buttons);
        m_choose = new QPushButton(QStringLiteral("Choose Library…"), m_buttons);
        for (QPushButton* b : {m_show, m_choose}) {
            b->setFont(interFont(14.3, 500));
            b->setMinimumHeight(40);
            b->setCursor(Qt::PointingHandCursor);
            row->addWidget(b);
        }
        m_choose->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                               "border-radius: 11px; padding: 0 18px; }")
                                    .arg(Theme::accent().name()));
        m_show->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,0.06); color: %1; border: none; "
                                             "border-radius: 11px; padding: 0 18px; }")
                                  .arg(Theme::ink().name()));
        row->addStretch();
        column->addWidget(m_buttons);
        column->addStretch();
        connect(m_show, &QPushButton::clicked, this, [] { showLibraryInFiles(); });
        connect(m_choose, &QPushButton::clicked, this, [] { chooseLibrary(); });
        refresh();
    }

    void refresh()
    {
        Library& library = Library::shared();
        m_line->setText(library.loadError().value_or(QStringLiteral("Opening…")));
        m_buttons->setVisible(library.loadError() && !library.heldBy() && !library.rootIsMissing());
    }

    QString line() const { return m_line->text(); }
    bool buttonsShown() const { return !m_buttons->isHidden(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 17.6, 17.6);
        p.fillPath(shape, Theme::paper());
    }

private:
    QLabel* m_line;
    QWidget* m_buttons;
    QPushButton* m_show;
    QPushButton* m_choose;
};

// The pale pill the menu bar's words sit on: zoomed in, cards pass under the
// window's top strip, and bare words would run over them. It is shown while
// the bar is, however late the bar arrives or goes.
class RootView::MenuBacking : public QWidget {
public:
    explicit MenuBacking(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void follow(QWidget* bar)
    {
        if (m_bar) m_bar->removeEventFilter(this);
        m_bar = bar;
        bar->installEventFilter(this);
        setVisible(bar->isVisibleTo(parentWidget()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            setVisible(event->type() == QEvent::Show);
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_bar) return; // the bar is gone
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(0, 0, 0, 18), 1));
        p.setBrush(QColor(255, 255, 255, 224));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }

private:
    QPointer<QWidget> m_bar;
};

// The white wash over the window while it is veiled.
class RootView::Wash : public QWidget {
public:
    explicit Wash(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    double opacity = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (opacity <= 0) return;
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgbF(0.98f, 0.98f, 0.98f, static_cast<float>(opacity)));
    }
};

RootView::RootView(QWidget* parent)
    : QWidget(parent)
    , m_library(Library::shared())
    , m_model(new CanvasModel(m_library, this))
    , m_viewer(Viewer::shared())
    , m_palette(Palette::shared())
    , m_sheets(Sheets::shared())
    , m_coworker(Coworker::shared())
    , m_updates(Updates::shared())
{
    static const bool wired = (registerCanvasServices(), registerPaneServices(), registerPaletteServices(), true);
    (void)wired;
    // The application's window, to assistive technologies a frame.
    Accessibility::setTraits(this, {QAccessible::Window});
    // The website pictures asked for as the library opens, and the shared
    // viewer's edits and drawings, are of this window's library.
    LinkCapture::shared().useLibrary(m_library);
    FileEdit::shared().useLibrary(m_library);
    FileSketch::shared().useLibrary(m_library);
    setObjectName(QStringLiteral("rootView"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    buildLayers();
    m_configurator = new WindowConfigurator(this, [this] { wire(); });

    const auto veil = [this] {
        const bool now = veiled();
        // A view that mounts as its model opens has done so one turn later.
        if (now) QTimer::singleShot(0, this, &RootView::closeSurfacesWithoutView);
        if (now == m_lastVeiled) return;
        m_lastVeiled = now;
        veilChanged(now);
    };
    // Each layer over the canvas holds the keyboard while it shows: the
    // canvas and its chrome leave the Tab order and the accessibility tree.
    // One row a layer, with whether it shows now, whether it places the
    // keyboard itself (on the field it opens onto), and what tells of a
    // change; the veil and the keyboard's holders both follow every row.
    struct HeldLayer {
        QWidget* layer;
        std::function<bool()> up;
        bool placesKeys;
        std::function<void(const std::function<void()>&)> changes;
    };
    const auto told = [this](auto* sender, auto signal) {
        return [this, sender, signal](const std::function<void()>& slot) { connect(sender, signal, this, slot); };
    };
    const auto layers = std::make_shared<const std::vector<HeldLayer>>(std::vector<HeldLayer>{
        {m_onboardingLayer, [this] { return m_sheets.onboarding(); }, true, told(&m_sheets, &Sheets::changed)},
        {m_shortcutsLayer, [this] { return m_sheets.shortcuts(); }, true, told(&m_sheets, &Sheets::changed)},
        {m_sheetLayer, [this] { return m_sheets.picture().has_value(); }, false, told(&m_sheets, &Sheets::changed)},
        {m_updateLayer, [this] { return m_updates.hasPanel(); }, false, told(&m_updates, &Updates::changed)},
        {m_paletteLayer, [this] { return m_palette.isOpen(); }, true, told(&m_palette, &Palette::isOpenChanged)},
        {m_moveLayer, [] { return MoveDialog::shared().isOpen(); }, true,
         told(&MoveDialog::shared(), &MoveDialog::isOpenChanged)},
        {m_coworkerLayer, [this] { return m_coworker.isOpen(); }, true,
         [this](const std::function<void()>& slot) {
             connect(&m_coworker, &Coworker::isOpenChanged, this, slot);
             // Writing into a page, the panel lets the page show unveiled.
             connect(&m_coworker, &Coworker::writingPageChanged, this, slot);
         }},
        {m_linkLayer, [] { return LinkDialog::shared().isOpen(); }, true,
         told(&LinkDialog::shared(), &LinkDialog::isOpenChanged)},
        {m_foreverLayer, [] { return TrashForever::shared().asking().has_value(); }, false,
         told(&TrashForever::shared(), &TrashForever::askingChanged)},
        {m_unsavedLayer, [this] { return m_unsavedLayer->shown(); }, true,
         told(m_unsavedLayer, &DialogLayer::shownChanged)},
        {m_quitPageLayer, [this] { return m_quitPageLayer->shown(); }, true,
         told(m_quitPageLayer, &DialogLayer::shownChanged)},
    });
    const auto holders = [this, layers] {
        if (!m_screenFocus) return;
        // Those that go first, so that the keyboard goes back through them in turn.
        std::vector<bool> up;
        for (const HeldLayer& one : *layers) up.push_back(one.up());
        for (size_t i = 0; i < layers->size(); ++i)
            if (!up[i]) m_screenFocus->setHolder((*layers)[i].layer, false);
        for (size_t i = 0; i < layers->size(); ++i)
            if (up[i]) m_screenFocus->setHolder((*layers)[i].layer, true, (*layers)[i].placesKeys);
    };
    for (const HeldLayer& one : *layers) {
        one.changes(veil);
        one.changes(holders);
    }
    connect(&m_viewer, &Viewer::nodeChanged, this, &RootView::noteScreenItem);

    const auto shown = [this] { refreshCanvasShown(); };
    connect(&m_library, &Library::dbChanged, this, [this] {
        refreshSurface();
        refreshCanvasShown();
    });
    connect(&m_library, &Library::loadErrorChanged, this, [this] { refreshSurface(); });
    connect(&m_library, &Library::heldByChanged, this, [this] { refreshSurface(); });
    connect(m_model, &CanvasModel::screensChanged, this, shown);
    connect(m_model, &CanvasModel::screensChanged, this, &RootView::mountPage);
    connect(m_model, &CanvasModel::screensChanged, this, &RootView::mountLink);
    connect(m_model, &CanvasModel::screensChanged, this, &RootView::mountTrash);
    connect(m_model, &CanvasModel::showTrashChanged, this, shown);
    connect(m_model, &CanvasModel::showTrashChanged, this, &RootView::mountTrash);
    connect(m_model, &CanvasModel::spreadChanged, this, shown);
    connect(&m_viewer, &Viewer::nodeChanged, this, shown);
    connect(&m_viewer, &Viewer::nodeChanged, this, &RootView::mountViewer);
    connect(&m_viewer, &Viewer::nodeChanged, this, [this] {
        if (m_canvas) m_canvas->openedOverChanged();
    });
    connect(&Panes::shared(), &Panes::mainShownChanged, this, shown);
    refreshSurface();
    m_lastCanvasShown = canvasShown();
}

RootView::~RootView()
{
    // The canvas screen goes before the model it draws (the model is the
    // older child and would go first), with the surface stack that holds it.
    m_layers.removeAll(m_surfaceStack);
    m_layers.removeAll(m_veilBlur);
    delete m_surfaceStack;
    m_surfaceStack = nullptr;
    m_veilBlur = nullptr;
    m_canvas = nullptr;
}

void RootView::buildLayers()
{
    m_surfaceStack = new Surface(this);
    m_surface = new QWidget;
    m_surface->setObjectName(QStringLiteral("mainSurface"));
    m_panesLayout = new PanesLayout(m_library, m_surface, m_surfaceStack);
    // Every screen in the main view fills it, whatever width the panes leave.
    connect(m_panesLayout, &PanesLayout::mainResized, this, [this] {
        // First the menus, whose end the screens' top rows keep right of.
        fitMenuBar();
        for (QObject* child : m_surface->children())
            if (auto* screen = qobject_cast<QWidget*>(child); screen && !screen->isWindow())
                screen->setGeometry(m_surface->rect());
    });
    m_canvas = new CanvasScreen(*m_model, m_surface);
    m_screenFocus = new FrontScreenFocus(m_surface);
    m_tabStart = new TabStart(this);
    m_failure = new FailurePanel(m_surfaceStack);
    m_veilBlur = new VeilBlur(m_surfaceStack, this);
    m_veilBlur->setObjectName(QStringLiteral("VeilBlur"));
    m_wash = new Wash(this);
    m_wash->setObjectName(QStringLiteral("veilWash"));
    m_washAnimation = new QVariantAnimation(this);
    connect(m_washAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_washOpacity = v.toDouble();
        m_wash->opacity = m_washOpacity;
        m_wash->update();
    });
    m_shortcutsLayer = new ShortcutsLayer(this);
    m_shortcutsLayer->setObjectName(QStringLiteral("ShortcutsLayer"));
    // The first-run screen covers the window under its buttons' pill.
    m_onboardingLayer = new OnboardingLayer(Onboarding::shared(), this);
    connect(&m_sheets, &Sheets::changed, m_onboardingLayer, [this] {
        // The keyboard goes where it belongs before the screen hides the
        // control that has it; Qt would pass it on down the Tab order.
        if (!m_sheets.onboarding() && m_onboardingLayer->shown()) FrontScreenFocus::letGo(m_onboardingLayer);
        m_onboardingLayer->setShown(m_sheets.onboarding());
        placeOnboardingTopBar();
        restackLayers();
    });
    m_pill = new WindowButtonsPill(this);
    m_pill->setObjectName(QStringLiteral("WindowButtonsPill"));
    m_toastLayer = new ToastLayer(this);
    m_toastLayer->setObjectName(QStringLiteral("ToastLayer"));
    m_paletteLayer = new PaletteLayer(m_palette, this);
    SurfaceViews::mount(SurfaceViews::Surface::palette, m_paletteLayer);
    m_coworkerLayer = new CoworkerLayer(this);
    m_sheetLayer = new SheetLayer(this);
    m_sheetLayer->setObjectName(QStringLiteral("SheetLayer"));
    // The update card, above the sheets and below the move dialog.
    m_updateLayer = new UpdatePanelLayer(m_updates, this);
    m_moveLayer = new MoveDialogLayer(this);
    m_linkLayer = new LinkDialogLayer(this);
    // The full-window viewer's unsaved-edits question, over everything it shows.
    m_unsavedLayer = new UnsavedDialogLayer(this);
    // The quit's question about a page whose save keeps failing.
    m_quitPageLayer = new DialogLayer(this);
    m_quitPageLayer->setObjectName(QStringLiteral("QuitPageDialogLayer"));
    QuitPageQuestion::shared().setLayer(m_quitPageLayer);
    m_foreverLayer = new TrashForeverLayer(m_library, this);
    m_foreverLayer->keysHeldElsewhere = [this] { return keysHeldInFront(); };
    m_menuLayer = new MenuLayer(this);
    m_menuLayer->setObjectName(QStringLiteral("MenuLayer"));
    m_tooltipLayer = new TooltipLayer(this);
    m_tooltipLayer->setObjectName(QStringLiteral("TooltipLayer"));
    m_badge = new TestCopyBadge(this);
    m_badge->setObjectName(QStringLiteral("TestCopyBadge"));
    m_layers = {m_surfaceStack, m_veilBlur,    m_wash,         m_onboardingLayer, m_shortcutsLayer, m_pill,
                m_toastLayer,   m_paletteLayer, m_sheetLayer,   m_updateLayer,     m_moveLayer,      m_foreverLayer,
                m_unsavedLayer, m_quitPageLayer, m_linkLayer,    m_coworkerLayer, m_menuLayer,      m_tooltipLayer,   m_badge};
    WindowServices::setMainWindow(this);
    WindowServices::setRestack([this] { restackLayers(); });
    WindowServices::setLetGo([](QWidget* layer) {
        if (!layer->window()->findChild<FrontScreenFocus*>()) return false;
        FrontScreenFocus::letGo(layer);
        return true;
    });
    restackLayers();
}

void RootView::restackLayers()
{
    // The menu layer's panels are the window's own children and go with it.
    for (QWidget* layer : m_layers) {
        layer->raise();
        // The window buttons sit in the pill, so they go right above it.
        if (layer == m_pill && m_configurator)
            for (const auto role : {WindowConfigurator::TrafficLight::Role::close,
                                    WindowConfigurator::TrafficLight::Role::minimize,
                                    WindowConfigurator::TrafficLight::Role::zoom})
                if (QWidget* light = m_configurator->button(role)) light->raise();
        if (layer == m_toastLayer) m_toastLayer->raiseCards();
        if (layer == m_menuLayer) {
            m_menuLayer->mainPanel()->raise();
            m_menuLayer->subPanel()->raise();
        }
    }
    if (m_menuBacking) m_menuBacking->raise();
    if (m_menuBar) m_menuBar->raise();
}

void RootView::resizeEvent(QResizeEvent* event)
{
    if (event) QWidget::resizeEvent(event);
    const QRect all = rect();
    m_surfaceStack->setGeometry(all);
    const int inset = static_cast<int>(std::lround(surfaceInset));
    const QRect inner = all.adjusted(inset, inset, -inset, -inset);
    m_panesLayout->setGeometry(inner);
    m_failure->setGeometry(inner);
    for (QWidget* layer : {static_cast<QWidget*>(m_veilBlur), static_cast<QWidget*>(m_wash),
                           static_cast<QWidget*>(m_shortcutsLayer), static_cast<QWidget*>(m_onboardingLayer),
                           static_cast<QWidget*>(m_sheetLayer),
                           static_cast<QWidget*>(m_updateLayer), static_cast<QWidget*>(m_moveLayer),
                           static_cast<QWidget*>(m_linkLayer), static_cast<QWidget*>(m_foreverLayer)})
        layer->setGeometry(all);
    if (m_viewerScreen) m_viewerScreen->setGeometry(m_surface->rect());
    m_badge->place(width());
    m_configurator->placeButtons();
    fitMenuBar();
    // The canvas's top row keeps right of the menu bar.
    m_canvas->chrome().layout();
}

int RootView::menuBarWidth(const QList<int>& stops, int barLeft, int mainRight, int rightControls, int spacePill)
{
    // The top row's own spacing: 13.2 at the right edge, 26.4 before the
    // controls, 8.8 after the menus.
    const double room = mainRight - 13.2 - rightControls - 26.4 - spacePill - 8.8 - barLeft;
    if (stops.isEmpty()) return 0;
    // The widest width that shows whole menus; never narrower than the
    // overflow button alone.
    int width = stops.front();
    for (const int stop : stops)
        if (stop <= room) width = std::max(width, stop);
    return width;
}

QList<int> RootView::menuBarStops() const
{
    auto* bar = qobject_cast<QMenuBar*>(m_menuBar.data());
    if (!bar) return {m_menuBar ? m_menuBar->sizeHint().width() : 0};
    const int all = bar->sizeHint().width();
    QList<QAction*> menus;
    for (QAction* action : bar->actions())
        if (action->isVisible() && !action->isSeparator()) menus.append(action);
    if (menus.isEmpty()) return {all};
    // The bar lays its menus out from the left and, once one does not fit,
    // puts its overflow button right after the last whole one: each stop
    // ends there, so no blank is left beside what the bar shows.
    const int panel = bar->style()->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, bar);
    const int overflow = bar->style()->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, bar);
    const int tail = panel + overflow + 1;
    QList<int> stops{bar->actionGeometry(menus.front()).left() + tail};
    for (qsizetype shown = 1; shown < menus.size(); ++shown)
        stops.append(bar->actionGeometry(menus[shown - 1]).right() + tail);
    stops.append(all);
    return stops;
}

void RootView::fitMenuBar()
{
    if (!m_menuBar) return;
    constexpr int left = 118;
    const QSize hint = m_menuBar->sizeHint();
    // While a pane fills the content area the main view is hidden at its
    // old width: the menus then share the content area's own top row.
    const QWidget* row = m_surface->isHidden() ? static_cast<QWidget*>(m_panesLayout) : m_surface;
    const int mainRight = row->mapTo(this, QPoint(row->width(), 0)).x();
    const CanvasChrome& chrome = m_canvas->chrome();
    int controls = chrome.actionsPill().sizeHint().width();
    int keeps = static_cast<int>(chrome.spacePill().naturalWidth());
    // A full-window viewer's row holds its trail of folders and its tool
    // pill: the pill tucks its tools away first (it decides as if the menus
    // stood whole), then the menus leave the trail the room it keeps beside
    // the pill as it stands.
    if (!m_surface->isHidden() && m_viewerScreen && m_viewerScreen->headerRoom().pill > 0) {
        controls = static_cast<int>(std::ceil(m_viewerScreen->headerRoom().pill));
        keeps = static_cast<int>(std::ceil(ViewerHeaderFit::trailKeeps));
    }
    const int width = menuBarWidth(menuBarStops(), left, mainRight, controls, keeps);
    const bool moved = width != m_menuBar->width();
    const double controlsEnd = windowControlsEnd();
    m_menuBar->setGeometry(left, 22 + (44 - hint.height()) / 2, width, hint.height());
    if (m_menuBacking) {
        m_menuBacking->setGeometry(m_menuBar->geometry().adjusted(-6, -4, 6, 4));
        m_menuBacking->raise();
    }
    m_menuBar->raise();
    placeOnboardingTopBar();
    if (moved && m_viewerScreen) m_viewerScreen->refitTopRow();
    // The leftmost pane's header keeps clear of the menus.
    if (windowControlsEnd() != controlsEnd) m_panesLayout->relayout();
}

double RootView::windowControlsEnd() const
{
    const bool menus = m_menuBacking && m_menuBar && m_menuBar->isVisible();
    return menus ? m_menuBacking->geometry().right() + 1 : 22 + 84;
}

void RootView::placeOnboardingTopBar()
{
    // The menu words sit beside the window buttons here; the first run's
    // Back keeps clear of them as it does of the buttons.
    OnboardingScreen* screen = m_onboardingLayer ? m_onboardingLayer->screen() : nullptr;
    if (!screen) return;
    screen->setChromeRight(static_cast<int>(windowControlsEnd()));
}

void RootView::mountViewer()
{
    // The screen that goes leaves at once: until its deletion comes round
    // it would cover the window and hold on to the keys.
    if (m_viewerScreen) {
        m_viewerScreen->retire();
        m_viewerScreen->deleteLater();
    }
    m_viewerScreen = nullptr;
    const std::optional<Node>& node = m_viewer.node();
    if (!node) return fitMenuBar();
    ViewerScreen::Options options{*node, false, false, std::nullopt};
    options.canvas = m_model;
    auto* screen = new ViewerScreen(m_library, options, &FileEdit::shared(), &FileSketch::shared(), m_surface);
    m_viewerScreen = screen;
    connect(screen, &ViewerScreen::topRowMeasured, this, &RootView::fitMenuBar);
    screen->setGeometry(m_surface->rect());
    screen->show();
    screen->raise();
    screen->setFocus();
    // The screen may have measured its pill while it was being made.
    fitMenuBar();
}

void RootView::placeMenuBar(QWidget* bar)
{
    m_menuBar = bar;
    bar->setAttribute(Qt::WA_TranslucentBackground);
    bar->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));
    if (!m_menuBacking) {
        m_menuBacking = new MenuBacking(this);
        m_menuBacking->setObjectName(QStringLiteral("menuBacking"));
    }
    m_menuBacking->follow(bar);
    resizeEvent(nullptr);
}

bool RootView::focusNextPrevChild(bool next)
{
    // Tab never reaches what a screen covers, nor leaves the coworker's panel.
    // A control clicked since the keyboard last moved is where Tab goes on from.
    if (m_screenFocus) return m_screenFocus->focusNext(this, next, m_tabStart ? m_tabStart->take() : nullptr);
    return QWidget::focusNextPrevChild(next);
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::ground());
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startUp();
}

void RootView::closeEvent(QCloseEvent* event)
{
    // Closing the one window quits, through the usual questions.
    if (AppDelegate::shared().terminated()) {
        event->accept();
        return;
    }
    event->ignore();
    AppDelegate::shared().requestTerminate();
}

bool RootView::veiled() const
{
    return m_palette.isOpen() || m_sheets.anyShown() || m_updates.hasPanel() ||
           (m_coworker.isOpen() && !m_coworker.writingPage());
}

void RootView::closeSurfacesWithoutView()
{
    using SurfaceViews::Surface;
    const auto viewless = [](Surface surface) {
        if (SurfaceViews::mounted(surface)) return false;
        log(QStringLiteral("window: no %1 in this window; closed").arg(SurfaceViews::name(surface)));
        return true;
    };
    if (m_palette.isOpen() && viewless(Surface::palette)) m_palette.close();
    if (m_coworker.isOpen() && viewless(Surface::coworker)) m_coworker.close();
}

bool RootView::showsFailurePanel() const
{
    return !m_library.db();
}

bool RootView::canvasShown() const
{
    return m_library.db() && !m_model->openPage() && !m_model->openLink() && !m_model->showTrash() &&
           !m_viewer.node() && !m_model->spread().fan && Panes::shared().mainVisible();
}

void RootView::refreshCanvasShown()
{
    const bool now = canvasShown();
    if (now == m_lastCanvasShown) return;
    m_lastCanvasShown = now;
    Q_EMIT canvasShownChanged();
}

void RootView::refreshSurface()
{
    const bool failed = showsFailurePanel();
    m_failure->setVisible(failed);
    m_panesLayout->setVisible(!failed);
    m_failure->refresh();
}

void RootView::setUnderVeil(bool on)
{
    if (on == m_underVeil) return;
    m_underVeil = on;
    // Under the veil's blur the glass of the surface draws its flat stand-in:
    // nobody sees the difference there, and live glass would be captured and
    // blurred again at every frame.
    if (m_surfaceStack) setGlassEnvironment(m_surfaceStack, "glassStandIn", on);
}

void RootView::veilChanged(bool veiled)
{
    WindowConfigurator::setWindowDragHold(veiled, QStringLiteral("veil"), false);
    m_veilBlur->setOn(veiled);
    m_washAnimation->stop();
    m_washAnimation->setStartValue(m_washOpacity);
    m_washAnimation->setEndValue(veiled ? 0.08 : 0.0);
    m_washAnimation->setDuration(veiled ? 260 : 170);
    m_washAnimation->setEasingCurve(timingCurve(0.33, 0, 0.2, 1));
    m_washAnimation->start();
    if (veiled) {
        QTimer::singleShot(static_cast<int>(120 * slowMotion()), this, [this] {
            if (this->veiled()) setUnderVeil(true);
        });
    } else {
        setUnderVeil(false);
    }
    Q_EMIT veiledChanged();
}

void RootView::openFromPalette(const QString& nodeID, std::optional<int> page, const std::optional<QString>& find)
{
    const std::optional<Node> node = m_library.node(nodeID);
    if (!node) return;
    if (m_model->openPage() && node->kind == NodeKind::file)
        m_model->openFile(*node, page, find, true, true);
    else
        m_model->open(*node, page, find, true, true);
}

void RootView::wire()
{
    AppModel::shared().setCanvas(m_model);
    m_model->setWindow(window());
    installCanvasMonitors(*m_model);
    Analytics::shared().start();
    WindowConfigurator::installScrollMonitor();
    QPointer<RootView> self(this);
    m_palette.onOpen = [self](const Node& node) {
        if (self) self->openFromPalette(node.id, std::nullopt, std::nullopt);
    };
    m_palette.onOpenAt = [self](const Node& node, int page, const QString& find) {
        if (self) self->openFromPalette(node.id, std::max(0, page - 1), find);
    };
    m_palette.onOpenBeside = [](const Node& node, std::optional<int> page) {
        std::optional<int> zeroBased;
        if (page) zeroBased = std::max(0, *page - 1);
        Panes::shared().open(node.id, node.kind, zeroBased);
    };
    Panes::shared().setMainNodeIDs([self]() {
        QStringList ids;
        if (!self) return ids;
        if (const auto& node = self->m_viewer.node()) ids.append(node->id);
        if (const auto& page = self->m_model->openPage()) ids.append(page->id);
        if (const auto& link = self->m_model->openLink()) ids.append(link->id);
        return ids;
    });
    // What the pages need to know to tell which of them takes the find keys,
    // and whether a divider drag is under way.
    WindowFocus::setReport([self]() {
        WindowFocus::Report report;
        if (!self) return report;
        report.layerOpen = self->m_palette.isOpen() || self->m_sheets.anyShown() || MoveDialog::shared().isOpen() ||
                           self->m_coworker.isOpen();
        const Panes& panes = Panes::shared();
        report.focusedPane = panes.focusID();
        report.mainShown = panes.mainShown();
        if (panes.frames().contains(panes.focusID())) report.focusedFrame = panes.frames().value(panes.focusID());
        const std::optional<Node>& shown = self->m_viewer.node();
        report.viewerShowsFile = shown && shown->kind == NodeKind::file;
        // A divider drag or the window's own live resize: the page steps its
        // width either way rather than wrapping again at every size.
        report.resizing = panes.resizing() || LiveResize::active(self);
        return report;
    });
    m_coworker.setModel(m_model);
    NavHistory::shared().attach(m_model);
    // The first run opens its welcome page in the window wired last.
    wireOnboarding(m_library, *m_model, m_viewer, m_palette, window());
    // A mention chip opens its item beside the page or in the main view; an
    // item in the Trash is offered back instead.
    PageChips::openMentioned() = [self](const Node& item, bool beside, PageTextView* from) {
        if (!self) return;
        Library& library = self->m_library;
        if (Library::isTrashed(item.id, library.nodes())) {
            showTrashedMentionNotice(library, item, beside, from);
            return;
        }
        if (beside) {
            if (from) {
                // The pane that shows the page the chip is in takes the item.
                PageTextView* host = from;
                for (QWidget* w = from->parentWidget(); w; w = w->parentWidget())
                    if (auto* outer = qobject_cast<PageTextView*>(w)) host = outer;
                const std::optional<QString> owner = host->pageID ? host->pageID : host->mentionOwner;
                if (!host->inMain && owner)
                    for (const Panes::Pane& pane : Panes::shared().panes())
                        if (pane.nodeID == owner) {
                            Panes::shared().show(pane.id, item);
                            return;
                        }
            }
            Panes::shared().open(item.id, item.kind, std::nullopt);
        } else if (self->m_palette.onOpen) {
            self->m_palette.onOpen(item);
        }
    };
}

void RootView::openItemURL(const QUrl& url)
{
    const std::optional<QString> id = ItemLinks::itemID(url.toString(QUrl::FullyEncoded));
    if (!id) return;
    const std::optional<Node> node = m_library.node(*id);
    if (!node || Library::isTrashed(*id, m_library.nodes())) return;
    if (m_palette.onOpen) m_palette.onOpen(*node);
}

void RootView::libraryChanged(const std::optional<QString>& root)
{
    if (root && QDir::cleanPath(*root) != QDir::cleanPath(m_library.root())) return;
    // Another process (the coworker's tool server) wrote to this library.
    log(QStringLiteral("library: changed by another process; reloading"));
    m_library.reloadSoon();
}

} // namespace corbelia
