#include "interface/GlassField.h"

#include "interface/BackdropBlur.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace corbelia {

GlassField::GlassField(QWidget* row, std::optional<double> height, double leading, double trailing,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_height(height.value_or(defaultHeight))
    , m_leading(leading)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("GlassField"));
    setCursor(Qt::IBeamCursor);
    setFixedHeight(int(std::lround(m_height)));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(row, 1);
    row->setParent(this);
    row->setFont(interFont(14.3, 400));
    setTrailing(trailing);
}

void GlassField::setTrailing(double trailing)
{
    layout()->setContentsMargins(int(std::lround(m_leading)), 0, int(std::lround(trailing)), 0);
}

double GlassField::lineSpacing(double size, double multiple)
{
    return size * multiple - inkHeight(interFont(size, 400));
}

void GlassField::setLineHeight(QLabel* label, const QString& text, double size, double multiple)
{
    const double extra = lineSpacing(size, multiple);
    label->setTextFormat(Qt::RichText);
    // The text layout puts the spacing after every line, the last one too,
    // so below the last line there is half already; the label's top margin
    // gives the half above the first.
    label->setText(QStringLiteral("<div style=\"line-height:%1px; -qt-line-height-type:line-distance\">%2</div>")
                       .arg(extra)
                       .arg(text.toHtmlEscaped()));
    const int half = int(std::lround(extra / 2));
    const QMargins margins = label->contentsMargins();
    label->setContentsMargins(margins.left(), std::max(half, 0), margins.right(), margins.bottom());
}

void GlassField::paintEvent(QPaintEvent*)
{
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    GlassBackground::paint(p, this, Effects::capsule(QRectF(rect())), false);
}

void GlassField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onTap) m_onTap();
    QWidget::mousePressEvent(event);
}

} // namespace corbelia
