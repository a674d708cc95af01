/*
 * Sizes and paints a small red capsule holding one of two fixed phrases. The constructor sets its
 * visibility from showsTestCopyBadge(); place() has to be called with the window's width to give
 * it a position and size. place() measures with the same badgeFont() and text() that paintEvent()
 * draws with, so the words fit the capsule.
 */
#include "app/TestCopyBadge.h"

#include <QCoreApplication>
#include <cmath>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace corbelia {

namespace {
QFont badgeFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

TestCopyBadge::TestCopyBadge(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setVisible(showsTestCopyBadge());
}

bool TestCopyBadge::showsTestCopyBadge()
{
    // A local static: the first call settles the answer for good, so it must come after the
    // application object exists, which arguments() needs.
    static const bool shows = !qEnvironmentVariableIsEmpty("CORBELIA_LIBRARY") &&
                              !QCoreApplication::arguments().contains(QStringLiteral("--plate"));
    return shows;
}

QString TestCopyBadge::text()
{
    return QGuiApplication::desktopFileName().endsWith(QStringLiteral(".dev"))
               ? QStringLiteral("Corbelia Dev · a copy of your library")
               : QStringLiteral("Test copy · scratch library");
}

void TestCopyBadge::place(int windowWidth)
{
    const QFontMetricsF metrics(badgeFont());
    // Leaves 10 pixels on each side of the words; rounding up keeps a fractional width from
    // cutting the last letter.
    const int w = static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 20));
    const int h = static_cast<int>(std::ceil(metrics.height() + 4));
    // In the strip above the top row, which every screen's crumbs, menus
    // and buttons leave free, so a narrow window's top row runs under it.
    setGeometry((windowWidth - w) / 2, std::max(0, (topRow - h) / 2), w, h);
}

void TestCopyBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    const QRectF r = rect();
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, QColor::fromRgbF(0.86f, 0.2f, 0.2f));
    p.setFont(badgeFont());
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text());
}

} // namespace corbelia
