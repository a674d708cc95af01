#pragma once

#include "interface/Animated.h"
#include "interface/SmallViews.h"
#include "interface/ZoomControl.h"
#include "palette/Palette.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace corbelia {

class AnimationPump;
class LayerPopView;
class Presence;
class PaletteControl;
class PalettePreview;
class PaletteResults;

// The bar at the bottom of the sheet: what Return and Ctrl+Return will do,
// the index's status line, and the Tab and Escape hints. The Return hint's
// text rolls to each new value, the status line's digits roll up, and the
// hints for opening beside and changing the type fade out while they do
// not apply. Main thread.
class PaletteFooter : public QWidget {
    Q_OBJECT
public:
    PaletteFooter(Palette& palette, QWidget* parent = nullptr);
    QString openHint() const;
    bool besideShown() const;
    bool changeTypeShown() const { return !m_palette.nothingFound(); }
    // What is drawn, as it moves.
    const ZoomLevelText& statusText() const { return m_status; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Moves what is drawn towards the palette's state; `animate` false at first.
    void follow(bool animate);

    Palette& m_palette;
    SwapTextFace m_open;
    Animated m_beside{0};
    Animated m_changeType{0};
    ZoomLevelText m_status;
    // Each new status text counts as a higher value, so its digits roll up.
    int m_statusTurn = 0;
    AnimationPump* m_pump = nullptr;
};

// The palette's glass sheet: the search row with its two toggles, the
// filter row, the results beside the preview pane, and the footer. It only
// shows and edits the model. Main thread.
class PaletteSheet : public QWidget {
    Q_OBJECT
public:
    PaletteSheet(Palette& palette, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    PaletteResults* results() const { return m_results; }
    PaletteFooter* footer() const { return m_footer; }
    bool filterRowShown() const { return m_palette.showFilters() || m_palette.hasFilters(); }
    void focusField();
    static QString placeholder(const Palette& palette);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    // Plain Tab changes the type; with Ctrl (or Alt) held it passes on, and
    // moves the keyboard through the sheet's controls in the order drawn.
    void moveFocus(bool forward);
    void buildFilters();
    void refreshFilters();
    void refreshPreview();
    void place();

    Palette& m_palette;
    QLineEdit* m_field = nullptr;
    PaletteControl* m_previewToggle = nullptr;
    PaletteControl* m_filtersToggle = nullptr;
    QWidget* m_filters = nullptr;
    PaletteControl* m_titleOnly = nullptr;
    PaletteControl* m_type = nullptr;
    PaletteControl* m_in = nullptr;
    PaletteControl* m_clear = nullptr;
    PaletteResults* m_results = nullptr;
    QWidget* m_pane = nullptr;
    QPointer<PalettePreview> m_preview;
    QString m_previewKey;
    PaletteFooter* m_footer = nullptr;
    Presence* m_filtersFade = nullptr;
    Presence* m_paneFade = nullptr;
    bool m_filtersShown = false;
};

// The window-wide layer of the palette: it holds the sheet while the
// palette is open and while it pops out, places it in the upper middle of
// the window and closes the palette on a click outside it. Main thread.
class PaletteLayer : public QWidget {
    Q_OBJECT
public:
    PaletteLayer(Palette& palette, QWidget* parent = nullptr);
    bool mounted() const { return m_mounted; }
    PaletteSheet* sheet() const { return m_sheet; }
    // The sheet's frame in a layer of `size`, with the preview shown or not.
    static QRectF sheetFrame(QSizeF size, bool preview);
    QRectF sheetFrame() const { return sheetFrame(size(), m_palette.showPreview()); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openChanged();
    void pop(bool shown);
    void place();
    void widen();

    Palette& m_palette;
    bool m_mounted = false;
    LayerPopView* m_pop = nullptr;
    QPointer<PaletteSheet> m_sheet;
};

} // namespace corbelia
