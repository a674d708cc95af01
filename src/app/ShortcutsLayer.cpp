#include "app/ShortcutsLayer.h"

#include "app/Sheets.h"
#include "app/ShortcutsSheet.h"
#include "interface/Motion.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace corbelia {

ShortcutsLayer::ShortcutsLayer(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&Sheets::shared(), &Sheets::changed, this, [this] { refresh(); });
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (m_fade) m_fade->setOpacity(v.toDouble());
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_shown) return;
        delete m_sheet;
        m_sheet = nullptr;
        m_fade = nullptr;
        hide();
    });
    hide();
}

void ShortcutsLayer::resizeEvent(QResizeEvent*)
{
    if (m_sheet) m_sheet->setGeometry(rect());
}

void ShortcutsLayer::refresh()
{
    const bool up = Sheets::shared().shortcuts();
    if (up == m_shown) return;
    m_shown = up;
    if (up && !m_sheet) {
        m_sheet = new ShortcutsSheet(this);
        m_fade = new QGraphicsOpacityEffect(m_sheet);
        m_fade->setOpacity(0);
        m_sheet->setGraphicsEffect(m_fade);
        m_sheet->setGeometry(rect());
        m_sheet->show();
    }
    if (up) show();
    m_animation->stop();
    m_animation->setStartValue(m_fade ? m_fade->opacity() : 0.0);
    m_animation->setEndValue(up ? 1.0 : 0.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setDuration(static_cast<int>((up ? 220 : 160) * slowMotion()));
    if (m_sheet && !up) m_sheet->stopRecording();
    m_animation->start();
}

} // namespace corbelia
