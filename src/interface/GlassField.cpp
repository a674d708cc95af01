/*
 * Wraps a caller's row in a capsule of glass: the constructor lays the row out and dresses its
 * text fields, and painting draws only the glass behind them, without the live blur.
 */
#include "interface/GlassField.h"

#include "interface/BackdropBlur.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"

#include <QHBoxLayout>
#include <QLineEdit>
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
    // The widget takes whole pixels, so a height of 35.2 gives 35, while `fieldHeight()` still
    // returns 35.2.
    setFixedHeight(int(std::lround(m_height)));
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(row, 1);
    row->setParent(this);
    row->setFont(interFont(14.3, 400));
    if (auto* field = qobject_cast<QLineEdit*>(row)) dress(field);
    // `findChildren` searches below the row but never returns the row itself, hence the separate
    // cast above. A field added to the row later has to be passed to `dress` by its creator.
    for (QLineEdit* field : row->findChildren<QLineEdit*>()) dress(field);
    setTrailing(trailing);
}

void GlassField::dress(QLineEdit* field)
{
    field->setFrame(false);
    field->setFont(interFont(14.3, 400));
    // The caret is drawn in the text's colour.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                        "color: rgba(255, 255, 255, 245); "
                                        "selection-background-color: rgba(255, 255, 255, 245); "
                                        "selection-color: #1C1C1E; }"));
    // The style sheet's 245 is 96 % of 255; the prompt's 158 is 62 %, set through the palette.
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 158));
    field->setPalette(palette);
}

// Replaces all four margins, so the leading one is applied again from `m_leading`. Needs the
// layout to exist, which is why the constructor calls it last.
void GlassField::setTrailing(double trailing)
{
    layout()->setContentsMargins(int(std::lround(m_leading)), 0, int(std::lround(trailing)), 0);
}

void GlassField::paintEvent(QPaintEvent*)
{
    // Draws no glass while a backdrop capture is running.
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    GlassBackground::paint(p, this, Effects::capsule(QRectF(rect())), false);
}

void GlassField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onTap) m_onTap();
    // The base class ignores the press, so it also travels on to the parent widget after `m_onTap`
    // has run.
    QWidget::mousePressEvent(event);
}

} // namespace corbelia
