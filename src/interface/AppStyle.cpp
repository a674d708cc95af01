#include "interface/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <optional>
#include <QStyleOption>
#include <QStyleFactory>

namespace corbelia {

namespace {

// An icon of PNG files read the first time it is drawn or measured.
class LateIconEngine final : public QIconEngine {
public:
    LateIconEngine(QString stem, QList<int> sizes)
        : m_stem(std::move(stem))
        , m_sizes(std::move(sizes))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override { return new LateIconEngine(*this); }

private:
    const QIcon& icon()
    {
        if (!m_icon) {
            m_icon.emplace();
            for (int size : m_sizes) {
                QImageReader reader(m_stem + QString::number(size) + QStringLiteral(".png"), "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull()) m_icon->addPixmap(QPixmap::fromImage(image));
            }
        }
        return *m_icon;
    }

    QString m_stem;
    QList<int> m_sizes;
    std::optional<QIcon> m_icon;
};

} // namespace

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
    // every launch, and most windows never show the button: its pictures
    // are read the first time it is drawn. Fusion's own reading of them
    // guesses the format by asking every installed image plugin, which loads
    // them all, one shared object each; read as the PNGs they are, they cost
    // none of them.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
        const bool across = which == SP_ToolBarHorizontalExtensionButton;
        const bool rtl = (option ? option->direction : QApplication::layoutDirection()) == Qt::RightToLeft;
        const QString stem = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-") +
                             (across ? (rtl ? QStringLiteral("h-rtl-") : QStringLiteral("h-")) : QStringLiteral("v-"));
        return QIcon(new LateIconEngine(stem, across ? QList<int>{8, 16, 32} : QList<int>{5, 10, 20}));
    }
    return QProxyStyle::standardIcon(which, option, widget);
}

} // namespace corbelia
