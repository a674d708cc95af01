#include "interface/FileGlyphView.h"

#include "interface/Accessibility.h"
#include "interface/FileGlyph.h"

#include <QPainter>
#include <cmath>

namespace corbelia {

FileGlyphView::FileGlyphView(const QString& mime, const QString& title, double size, const QColor& tint, bool isLink,
                             QWidget* parent)
    : QWidget(parent)
    , m_mime(mime)
    , m_title(title)
    , m_size(size)
    , m_tint(tint)
    , m_isLink(isLink)
{
    // Hidden from accessibility as a whole: the row it sits in names the file.
    Accessibility::hide(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize FileGlyphView::sizeHint() const
{
    return QSize(int(std::ceil(m_size)), int(std::ceil(m_size)));
}

void FileGlyphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFileGlyph(p, QRectF(rect()), m_mime, m_title, m_size, m_tint, m_isLink);
}

} // namespace corbelia
