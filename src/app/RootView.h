#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace corbelia {

class CanvasModel;
class CanvasScreen;
class Coworker;
class CoworkerLayer;
class Library;
class Palette;
class ViewerScreen;
class MenuLayer;
class MoveDialogLayer;
class LinkDialogLayer;
class UnsavedDialogLayer;
class DialogLayer;
class TrashForeverLayer;
class PanesLayout;
class PaletteLayer;
class SheetLayer;
class UpdatePanelLayer;
class ToastLayer;
class TooltipLayer;
class Sheets;
class FrontScreenFocus;
class TabStart;
class ShortcutsLayer;
class OnboardingLayer;
class TestCopyBadge;
class Updates;
class VeilBlur;
class Viewer;
class WindowButtonsPill;
class WindowConfigurator;

// The content of the application's one window: it owns the window's canvas
// model, decides which surface fills the window (the library failure panel
// or the main view), stacks the window-wide layers in their fixed order,
// veils the window while a modal surface is up, publishes whether the
// canvas is the visible surface, opens item links and reloads the library
// when another process changed it.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(QWidget* parent = nullptr);
    ~RootView() override;

    static constexpr int defaultWidth = 1440;
    static constexpr int defaultHeight = 900;
    static constexpr int minimumWidth = 760;
    static constexpr int minimumHeight = 520;
    static constexpr double surfaceInset = 8.8;

    CanvasModel& model() const { return *m_model; }
    WindowConfigurator& configurator() const { return *m_configurator; }
    bool veiled() const;
    bool canvasShown() const;
    bool showsFailurePanel() const;
    QWidget* surface() const { return m_surface; }

    void wire();
    void openItemURL(const QUrl& url);
    void libraryChanged(const std::optional<QString>& root);
    void startUp();
    void applyLaunchArguments(const QStringList& arguments);
    // The menu bar, when it is drawn in the window, sits in the top strip.
    void placeMenuBar(QWidget* bar);
    // The width the menus get there: all they want, or less (the rest behind
    // the bar's overflow button) where they would take the room of the top
    // row's space pill (`spacePill` wide) before the main view's top-right
    // controls (`rightControls` wide at its right edge `mainRight`). Only
    // the `stops` show whole menus: from the overflow button alone up to
    // every menu.
    static int menuBarWidth(const QList<int>& stops, int barLeft, int mainRight, int rightControls, int spacePill);

Q_SIGNALS:
    void canvasShownChanged();
    void veiledChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Surface;
    class FailurePanel;
    class Wash;
    class MenuBacking;
    void buildLayers();
    void fitMenuBar();
    // The widths at which the menu bar shows whole menus, narrowest first.
    QList<int> menuBarStops() const;
    void placeOnboardingTopBar();
    // Where the window buttons, and the menu bar beside them, end.
    double windowControlsEnd() const;
    void restackLayers();
    void veilChanged(bool veiled);
    void setUnderVeil(bool on);
    // Closes each open surface that no view shows (see SurfaceViews).
    void closeSurfacesWithoutView();
    void refreshSurface();
    void refreshCanvasShown();
    // Mounts the full-window viewer screen while the viewer shows an item.
    void mountViewer();
    void mountPage();
    void placePageScreen();
    // Tells the coworker's screen context which item is shown full-window.
    void noteScreenItem();
    // Mounts the full-window link screen while the canvas opens a website.
    void mountLink();
    // Mounts the trash screen while the canvas model shows the trash.
    void mountTrash();
    // Whether the palette, the coworker or a sheet holds the keyboard.
    bool keysHeldInFront() const;
    void openFromPalette(const QString& nodeID, std::optional<int> page, const std::optional<QString>& find);

    Library& m_library;
    CanvasModel* m_model;
    Viewer& m_viewer;
    QPointer<ViewerScreen> m_viewerScreen;
    QPointer<QWidget> m_pageScreen;
    QPointer<QWidget> m_linkScreen;
    QPointer<QWidget> m_trashScreen;
    Palette& m_palette;
    Sheets& m_sheets;
    Coworker& m_coworker;
    Updates& m_updates;
    bool m_underVeil = false;
    bool m_lastVeiled = false;
    bool m_lastCanvasShown = false;
    double m_washOpacity = 0;

    WindowConfigurator* m_configurator = nullptr;
    QWidget* m_surfaceStack = nullptr;
    // The main view: the canvas and the full-window screens over it, the
    // back column of the pane layout.
    QWidget* m_surface = nullptr;
    PanesLayout* m_panesLayout = nullptr;
    MoveDialogLayer* m_moveLayer = nullptr;
    LinkDialogLayer* m_linkLayer = nullptr;
    UnsavedDialogLayer* m_unsavedLayer = nullptr;
    DialogLayer* m_quitPageLayer = nullptr;
    TrashForeverLayer* m_foreverLayer = nullptr;
    CanvasScreen* m_canvas = nullptr;
    // Goes with the main view, whose child it is.
    QPointer<FrontScreenFocus> m_screenFocus;
    TabStart* m_tabStart = nullptr;
    FailurePanel* m_failure = nullptr;
    VeilBlur* m_veilBlur = nullptr;
    Wash* m_wash = nullptr;
    QVariantAnimation* m_washAnimation = nullptr;
    ShortcutsLayer* m_shortcutsLayer = nullptr;
    OnboardingLayer* m_onboardingLayer = nullptr;
    WindowButtonsPill* m_pill = nullptr;
    SheetLayer* m_sheetLayer = nullptr;
    UpdatePanelLayer* m_updateLayer = nullptr;
    ToastLayer* m_toastLayer = nullptr;
    PaletteLayer* m_paletteLayer = nullptr;
    CoworkerLayer* m_coworkerLayer = nullptr;
    // The coworker's memory, over the veil while it shows.
    MenuLayer* m_menuLayer = nullptr;
    TooltipLayer* m_tooltipLayer = nullptr;
    TestCopyBadge* m_badge = nullptr;
    QList<QWidget*> m_layers;
    QPointer<QWidget> m_menuBar;
    MenuBacking* m_menuBacking = nullptr;
};

} // namespace corbelia
