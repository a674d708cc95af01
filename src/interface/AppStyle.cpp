#include "interface/AppStyle.h"

#include <QApplication>
#include <QStyleFactory>

namespace corbelia {

AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void AppStyle::install()
{
    auto* style = new AppStyle;
    QApplication::setStyle(style); // the application owns it from here
    QApplication::setPalette(style->standardPalette());
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    // Fusion draws transient bars as a fading thumb, and scroll areas then
    // lay them over their viewport.
    if (hint == SH_ScrollBar_Transient) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace corbelia
