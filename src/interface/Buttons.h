#pragma once

#include "interface/Glass.h"
#include "interface/SmallViews.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// The shared capsule buttons of dialogs: the accent (primary) one, filled
// with its tint and lettered white, and the secondary glass one, a light
// fill lettered in its colour. Large ones stand 44 tall, others 35.2; the
// press shrink and pointer come from the glass button.
class AccentButton : public GlassButton {
    Q_OBJECT
public:
    AccentButton(const QString& title, const QColor& tint, bool large, std::function<void()> action,
                 QWidget* parent = nullptr);
    QString title() const { return m_title; }
    // A new title refits the width and rolls in over the old one; the
    // button stays as pressable as it was.
    void setTitle(const QString& title);
    // A symbol drawn with the title, before it or after it (none when empty).
    void setIcon(const QString& symbol, bool trailing = false);
    void setTrailingIcon(const QString& symbol) { setIcon(symbol, true); }
    const QString& icon() const { return m_icon; }

private:
    QString m_title;
    SwapTextFace m_face;
    AnimationPump* m_titlePump = nullptr;
    QString m_icon;
    bool m_trailing = false;
    bool m_large;
};

class GlassSecondaryButton : public GlassButton {
    Q_OBJECT
public:
    GlassSecondaryButton(const QString& title, const QColor& color, bool large, std::function<void()> action,
                         QWidget* parent = nullptr);
    QString title() const { return m_title; }
    // With an icon the button is a circle showing that symbol only, its
    // title the tooltip and the name read out; an empty icon is the capsule.
    void setIconOnly(const QString& icon);
    const QString& icon() const { return m_icon; }

private:
    QString m_title;
    QString m_icon;
    bool m_large;
};

// The prominent capsule in the accent tint (0, 113, 227): its title in Inter
// 14.3 medium, lettered white, 2.2 inside a label that is `height` − 12 tall
// (never below 0) when a height is given, else as tall as the title; the
// control itself adds 6 above and below and 11 at each end. No focus ring.
class GlassAccentButton : public GlassButton {
    Q_OBJECT
public:
    GlassAccentButton(const QString& title, bool disabled, std::optional<double> height, std::function<void()> action,
                      QWidget* parent = nullptr);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    // The label's height for a button of `height`, or the title's own.
    static double labelHeight(std::optional<double> height);
    static QColor tint() { return {0, 113, 227}; }

protected:
    bool bodyShown() const override { return false; }

private:
    void refit();
    QString m_title;
    std::optional<double> m_height;
};

} // namespace corbelia
