#pragma once

#include <QProxyStyle>

namespace corbelia {

// The application's look over Qt's Fusion, whatever the desktop's theme:
// the light palette, and scroll indicators rather than scroll bars. The
// indicators lie over the content instead of taking a strip beside it, show
// as a thin rounded thumb while the view scrolls or the pointer is over
// them, and fade out when it rests, like the overlay scrollers of the rest
// of the window. Main thread.
class AppStyle : public QProxyStyle {
public:
    AppStyle();

    // Makes this the style of every widget of the application, with its
    // light palette.
    static void install();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace corbelia
