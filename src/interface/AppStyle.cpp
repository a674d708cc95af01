#include "interface/AppStyle.h"

#include <QApplication>
#include <QImageReader>
#include <QStyleOption>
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

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    // The menu bar asks for its overflow button's icon as it is made, at
    // every launch. Fusion's own reading of it guesses the format by asking
    // every installed image plugin, which loads them all, one shared object
    // each; read as the PNG it is, the icon costs none of them.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
        const bool across = which == SP_ToolBarHorizontalExtensionButton;
        const bool rtl = (option ? option->direction : QApplication::layoutDirection()) == Qt::RightToLeft;
        const QString stem = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-") +
                             (across ? (rtl ? QStringLiteral("h-rtl-") : QStringLiteral("h-")) : QStringLiteral("v-"));
        static constexpr int acrossSizes[] = {8, 16, 32}, downSizes[] = {5, 10, 20};
        QIcon icon;
        for (int size : across ? acrossSizes : downSizes) {
            QImageReader reader(stem + QString::number(size) + QStringLiteral(".png"), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
        }
        if (!icon.isNull()) return icon;
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

} // namespace corbelia
