#include "app/ShortcutsLayer.h"

#include "app/FrontScreenFocus.h"
#include "app/Sheets.h"
#include "app/ShortcutsSheet.h"
#include "interface/FadeCover.h"
#include "interface/Motion.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>

namespace corbelia {

ShortcutsLayer::ShortcutsLayer(QWidget* parent)
    : QWidget(parent)
    , m_cover(new FadeCover(this))
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&Sheets::shared(), &Sheets::changed, this, [this] { refresh(); });
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_cover->opacity = v.toDouble();
        m_cover->update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_cover->hide();
        m_cover->under = QPixmap();
        m_cover->still = QPixmap();
        if (m_shown) return;
        delete m_sheet;
        m_sheet = nullptr;
        hide();
    });
    hide();
}

bool ShortcutsLayer::fading() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ShortcutsLayer::resizeEvent(QResizeEvent*)
{
    m_cover->setGeometry(rect());
    if (!m_sheet) return;
    m_sheet->setGeometry(rect());
    if (m_shown) m_sheet->setBackdrop(under());
}

QPixmap ShortcutsLayer::under() const
{
    QWidget* parent = parentWidget();
    if (!parent || size().isEmpty()) return {};
    QPixmap picture(size() * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::transparent);
    const QPoint origin = geometry().topLeft();
    parent->render(&picture, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    // Children are listed from the bottom up: those before the layer lie under it.
    for (QObject* child : parent->children()) {
        if (child == this) break;
        auto* sibling = qobject_cast<QWidget*>(child);
        if (!sibling || sibling->isWindow() || !sibling->isVisible()) continue;
        const QRect area = sibling->geometry().intersected(geometry());
        if (area.isEmpty()) continue;
        sibling->render(&picture, area.topLeft() - origin, QRegion(area.translated(-sibling->pos())),
                        QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return picture;
}

void ShortcutsLayer::refresh()
{
    const bool up = Sheets::shared().shortcuts();
    if (up == m_shown) return;
    m_shown = up;
    m_cover->setGeometry(rect());
    if (up) {
        // What the sheet fades in over, taken while the layer is not yet in
        // the picture (a sheet closing again keeps the picture it had).
        if (!isVisible() && parentWidget()) m_cover->under = parentWidget()->grab(geometry());
        if (!m_sheet) {
            m_sheet = new ShortcutsSheet(this);
            m_sheet->setGeometry(rect());
        }
        m_sheet->setBackdrop(m_cover->under.isNull() ? under() : m_cover->under);
        m_sheet->show();
        m_cover->still = m_sheet->grab();
        show();
        m_cover->show();
        m_cover->raise();
        // The keys come to the sheet at once: Escape closes it without a
        // click first, and the menu bar that opened it lets go of them.
        if (QWidget* top = window(); top->isVisible()) top->activateWindow();
        m_sheet->focusFirst();
    } else if (m_sheet) {
        FrontScreenFocus::letGo(this);
        m_sheet->stopRecording();
        // It fades out as a picture: the canvas shows through around it.
        m_cover->under = QPixmap();
        m_cover->still = m_sheet->grab();
        m_sheet->hide();
        m_cover->show();
        m_cover->raise();
    }
    m_animation->stop();
    m_animation->setStartValue(m_cover->opacity);
    m_animation->setEndValue(up ? 1.0 : 0.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setDuration(static_cast<int>((up ? 220 : 160) * slowMotion()));
    m_animation->start();
}

} // namespace corbelia
