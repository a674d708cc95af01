#pragma once

#include "interface/SmallViews.h"

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class AnimationPump;

// The small buttons of the viewers' light toolbars (the text and code
// views, the spreadsheet view, the panes): a round icon button and a capsule
// text button, ink on a light fill while highlighted and clear otherwise,
// each keeping its own hover state so that hovering redraws one button.
// Both shrink to 0.96 while pressed (not with reduced motion). To assistive
// technologies a button that only acts is a push button; an icon that
// turns a mode on and off is a toggle, checked while active. Main thread
// only.

// The shared tooltip below a widget, attached only when there is a label;
// with `accessibility` the label also names the widget. Without a label the
// widget is left as it is.
struct OptionalTooltip {
    std::optional<QString> label;
    bool accessibility = false;
    void apply(QWidget* widget) const;
};

// A symbol drawn at 1.1 times `iconSize` in a 30.8-point circle; the label
// is its tooltip and its accessible name. Disabled it is drawn at 0.4 and
// never lights up under the pointer, though an active one stays lit. On a
// tray the highlight is the darker tray fill. A callers' default of the
// icon size and weight is their own.
class ToolIcon : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double side = 30.8;

    ToolIcon(const QString& symbol, const std::optional<QString>& label, bool disabled, bool active, bool onTray,
             double iconSize, QFont::Weight weight, std::function<void()> action, QWidget* parent = nullptr);
    bool highlighted() const;
    bool active() const { return m_active; }
    void setActive(bool active);
    // Makes the icon a toggle of a mode, read as checked while active.
    void setToggle(bool toggle);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    double iconSize() const { return m_iconSize; }
    QFont::Weight weight() const { return m_weight; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QString m_symbol;
    bool m_active;
    bool m_onTray;
    double m_iconSize;
    QFont::Weight m_weight;
    bool m_hover = false;
};

// A title after an optional symbol (12.65 medium, 4.4 before the title) on
// a 30.8-high capsule, 11 inside each end; the title and the symbol
// cross-fade when they change. No tooltip: the title says it.
class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double tall = 30.8;
    static constexpr double padding = 11;
    static constexpr double symbolSize = 12.65;
    static constexpr double spacing = 4.4;

    ToolButton(const QString& title, const std::optional<QString>& symbol, bool active, bool onTray,
               std::function<void()> action, QWidget* parent = nullptr);
    bool highlighted() const { return m_active || m_hover; }
    bool active() const { return m_active; }
    void setActive(bool active);
    QString title() const { return m_title.text(); }
    std::optional<QString> symbol() const { return m_symbol; }
    // A new title or symbol cross-fades into place.
    void setTitle(const QString& title);
    void setSymbol(const std::optional<QString>& symbol);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    SwapTextFace m_title;
    SwapIconFace m_icon;
    std::optional<QString> m_symbol;
    bool m_active;
    bool m_onTray;
    bool m_hover = false;
    AnimationPump* m_pump;
};

} // namespace corbelia
