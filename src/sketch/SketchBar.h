#pragma once

#include "sketch/FileSketch.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace corbelia {

class ColourSampler;

// The floating toolbar of drawing mode: Undo, Redo and Clear drawing on the
// left, then the panel the sketch names (the pen tray with the size and
// colour buttons, the colour swatches, a hex colour entry, or the size and
// opacity sliders), then the text tool and Done. It keeps no drawing state:
// every control acts on the sketch and its ink settings, and it is drawn
// afresh whenever they change. Wide enough (`width` ÷ 1.1 at least 820) it
// offers all seven pens, else Pencil, Pen, Marker and Highlighter. Main
// thread only.
class SketchBar : public QWidget {
    Q_OBJECT
public:
    SketchBar(FileSketch* sketch, double width, QWidget* parent = nullptr);

    static constexpr double barHeight = 92.4;
    // The host's width less this is the room the bar is fitted into.
    static constexpr double margin = 26.4;
    bool wide() const { return m_width / 1.1 >= 820; }
    QList<Ink::PenID> pens() const;
    // The width the host offers, from its own edge to edge.
    void setOfferedWidth(double width);

    // The bar's unscaled width as last measured; 0 before the first.
    double natural() const { return m_natural; }
    // What the bars of this process measured for a layout and panel (0 when
    // none was): a new bar starts from it, so it has its size before it is
    // laid out.
    static double knownWidth(bool wide, FileSketch::Panel panel);

    // The 18 swatches, in order.
    static const QStringList& palette();
    // The name a swatch's colour is spoken by ("Dark red"), or the colour
    // text in capitals when it has none.
    static QString inkName(const QString& hex);
    // The free colour panel's six-digit field.
    QLineEdit* hexField() const { return m_hex; }

    // Where a pen or the eraser stands now: -13.2 risen in hand, 6.6 resting,
    // and between the two while it moves.
    double penOffset(const QString& id) const;
    // The capsule's unscaled width as drawn: it moves from the old panel's
    // width to the new one's as the panel changes.
    double shownWidth() const { return m_shownWidth; }

    // Each control as a person using assistive technology meets it: its
    // label, whether it can be used, whether it is the one in hand; pressing
    // it does what a click does.
    struct Control {
        QString id;
        QString label;
        QRectF box; // in the bar's coordinates
        bool enabled = true;
        bool active = false;
        QString value; // a slider's reading ("12", "75%"); empty for buttons
    };
    QList<Control> controls() const;
    void activate(const QString& control);
    // Moves a slider's knob by `step` of its travel, within its ends.
    void adjust(const QString& slider, double step);
    // Makes the bars known to assistive technology (once per process).
    static void offerAccess();
    // The control the keyboard is on while the bar has it; empty otherwise.
    // Tab and Shift+Tab walk the usable controls and then leave the bar,
    // Space and Return press the one lit, the arrows move a slider.
    QString keyLit() const { return hasFocus() ? m_keyLit : QString(); }

    // The capsule's size at the scale that fits the width offered, never
    // above 1. The widget reaches past it by shadowMargins() on each side,
    // where the capsule's shadows fall; hosts lay the capsule out and grow
    // the widget around it.
    QSize sizeHint() const override;
    QMargins shadowMargins() const;
    double scale() const;
    // Whether a point of the widget lies on the capsule as drawn now: only
    // there does the bar take the pointer; its shadows are no part of it.
    bool hits(const QPointF& at) const;

    // How far a swatch stands out as the colour in hand, 0 to 1, moving
    // while it is taken up or put down.
    double swatchShown(const QString& hex) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The undo pod, the panel between the dividers, and the text pod.
    enum class Part { start, panel, end };
    struct Item {
        QString id;
        QRectF box; // laid out as the bar stands once its width has settled
        Part part = Part::panel;
        bool enabled = true;
        bool active = false;
        QString label;                    // its tooltip and its name for assistive technology
        std::optional<QString> shortcut; // shown in the tooltip only
    };
    void relayout();
    // The room the bar is fitted into; none when the host offered no real width.
    std::optional<double> room() const;
    QList<Item> items() const;
    const Item* itemAt(const QPointF& at) const;
    // Where an item laid out in the settled bar is drawn now (unscaled, from
    // the widget's origin): the capsule centred in the widget while its
    // width moves, the text pod at its right end, and the panel coming in
    // grown about its centre.
    QTransform placement(const Item& item) const;
    // The unscaled width the widget keeps room for: the wider of the old and
    // the new capsule while its width moves.
    double boxWidth() const;
    void placeHexField();
    // The capsule as drawn now, unscaled, from the widget's origin.
    QRectF body() const;
    // The three shadows, faded out before any edge an ancestor cuts the
    // widget at, kept while nothing they depend on changes.
    const QImage& shadows();
    void press(const Item& item, const QPointF& at);
    void slide(const QString& slider, double x);
    // A slider's knob, from 0 to 1 along its travel, and setting it.
    double knob(const QString& slider) const;
    void setKnob(const QString& slider, double t);
    // What a slider reads: the size as a whole number, the opacity in per cent.
    QString reading(const QString& slider) const;
    void applyColour(const QString& hex);
    void changeKit(const std::function<void(SketchKit&)>& change);
    void paintItem(QPainter& painter, const Item& item) const;
    // The tooltip of the control under the pointer; none for no control.
    void showTip(const Item* item);
    // Moves the pens to where the tool in hand puts them, and fades a new
    // panel in.
    void animate();
    void animateSwatches();
    // Where the capsule's top-left corner stands in the widget.
    QPointF origin() const;
    // The usable controls, in the order Tab walks them.
    QStringList keyStops() const;
    // Puts the keyboard on a control and tells a reader.
    void lightByKey(const QString& id);
    // Tells a reader of each control whose held state changed since last told.
    void tellHeldChanges();
    // The pen or the eraser in hand, where the bar shows its pens; else empty.
    QString penInHand() const;

    QPointer<FileSketch> m_sketch;
    QHash<QString, bool> m_heldTold; // whether each holdable control was held, as a reader last learnt
    double m_width;
    QString m_hover;
    QString m_keyLit;
    QString m_sliding;
    double m_natural = 0; // unscaled width
    QLineEdit* m_hex = nullptr;
    double m_hexScale = 1; // the bar's scale the field was last drawn at
    ColourSampler* m_sampler = nullptr;
    bool m_spectrum = false; // the free colour panel was shown at the last layout
    QHash<QString, double> m_offsets;     // the pens' places as drawn
    QHash<QString, double> m_offsetsFrom; // and where their move began
    QVariantAnimation* m_rise = nullptr;
    QVariantAnimation* m_fadeIn = nullptr;
    QVariantAnimation* m_resize = nullptr;  // the capsule's width, old to new
    QVariantAnimation* m_fadeOut = nullptr; // the panel that went
    double m_shownWidth = 0;
    double m_widthFrom = 0;
    QList<Item> m_outgoing; // the panel that went, as it was laid out
    double m_outgoingShown = 0;
    QList<Item> m_laidOut;  // the items of the last layout
    QPointF m_panelCentre;  // what the panel coming in grows about
    QImage m_shadows;
    QString m_shadowsKey;   // what m_shadows was drawn for
    double m_panelShown = 1;
    double m_panelScale = 1;
    bool m_panelGrows = false; // the panel coming in grows as well as fades
    bool m_settled = false;    // a turn of the event loop has passed since first shown
    QHash<QString, double> m_swatches;     // how far each swatch stands out as drawn
    QHash<QString, double> m_swatchesFrom; // and where its change began
    QVariantAnimation* m_pick = nullptr;
    std::optional<int> m_panel; // the panel of the last layout
    QUuid m_tipOwner = QUuid::createUuid();
    std::optional<QUuid> m_tipShown;
};

} // namespace corbelia
