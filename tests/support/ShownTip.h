#pragma once

#include "interface/TooltipCenter.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QWidget>
#include <optional>

namespace corbelia::test {

// The tip the application's own tooltip shows once the pointer, moved onto
// `control` as a person moves it, rests there; none when nothing shows over
// it within a few seconds.
inline std::optional<TooltipCenter::Tip> tipShownOver(QWidget& control)
{
    TooltipCenter::shared().dismiss();
    QWidget* window = control.window();
    // From outside, so that the move onto the control enters it.
    QTest::mouseMove(window, QPoint(1, 1));
    QTest::mouseMove(window, control.mapTo(window, control.rect().center()));
    const QRectF frame(QPointF(control.mapTo(window, QPoint(0, 0))), QSizeF(control.size()));
    std::optional<TooltipCenter::Tip> tip;
    waitUntil(
        [&] {
            const std::optional<TooltipCenter::Tip>& shown = TooltipCenter::shared().shown();
            if (shown && !TooltipCenter::shared().closing() && shown->anchor.intersects(frame)) tip = shown;
            return tip.has_value();
        },
        std::chrono::seconds(3));
    QTest::mouseMove(window, QPoint(1, 1));
    TooltipCenter::shared().dismiss();
    return tip;
}

} // namespace corbelia::test
