#pragma once

#include "interface/TooltipCenter.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace corbelia::test {

// The tip the application's own tooltip shows once the pointer, moved onto
// `control` as a person moves it, rests there; none when nothing shows over
// it within a few seconds.
inline std::optional<TooltipCenter::Tip> tipShownOver(QWidget& control)
{
    TooltipCenter::shared().dismiss();
    QWidget* window = control.window();
    const QRectF frame(QPointF(control.mapTo(window, QPoint(0, 0))), QSizeF(control.size()));
    std::optional<TooltipCenter::Tip> tip;
    // A screen still settling may move the control under a resting
    // pointer: the pointer comes in again, as a person's would.
    for (int attempt = 0; attempt < 4 && !tip; ++attempt) {
        // From just beside it, so that the move onto the control enters it.
        const QPoint centre = control.mapTo(window, control.rect().center());
        QTest::mouseMove(window, QPoint(centre.x(), std::max(0, int(frame.top()) - 4)));
        QTest::mouseMove(window, centre);
        waitUntil(
            [&] {
                const std::optional<TooltipCenter::Tip>& shown = TooltipCenter::shared().shown();
                if (shown && !TooltipCenter::shared().closing() && shown->anchor.intersects(frame)) tip = shown;
                return tip.has_value();
            },
            std::chrono::milliseconds(1500));
    }
    QTest::mouseMove(window, QPoint(int(frame.center().x()), std::max(0, int(frame.top()) - 4)));
    TooltipCenter::shared().dismiss();
    return tip;
}

} // namespace corbelia::test
