#pragma once

#include "interface/Toasts.h"

#include <QRectF>
#include <QSizeF>
#include <QStringList>

class QPainter;
class QWidget;

namespace corbelia {

// The width a capped child takes: its ideal width, at most `max` and (unless
// `fixed` or the proposal leaves the width open) at most the proposed width,
// then at least `min`.
struct CappedWidth {
    double max = 396;
    double min = 0;
    bool fixed = true;
    double cappedWidth(double ideal, std::optional<double> proposed) const;
};

// One toast drawn as a small dark glass card: an optional symbol, the title
// and a quieter second line (each up to two lines), and an optional action
// button at the trailing end; as wide as its content up to 396.
class ToastView {
public:
    explicit ToastView(const Toasts::Toast& toast);

    QSizeF naturalSize() const { return m_size; }
    // The action button's frame inside a card drawn at its natural size,
    // origin at its corner: where a click presses it.
    QRectF actionRect() const { return m_action; }

    // Draws the card in `frame` (its natural size unless a collapsed card is
    // given the newest card's size); `contentOpacity` 0 hides the content.
    void paint(QPainter& painter, const QWidget* host, const QRectF& frame, double contentOpacity, bool actionHover,
               bool actionDown) const;

    static constexpr double cornerRadius = 24.2;
    static constexpr double titleLineHeight = 20.02;
    static constexpr double descriptionLineHeight = 18.48;

private:
    Toasts::Toast m_toast;
    QSizeF m_size;
    QRectF m_icon, m_title, m_description, m_action;
    QStringList m_titleLines, m_descriptionLines;
};

} // namespace corbelia
