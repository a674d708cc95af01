#pragma once

#include <QObject>
#include <QSizeF>
#include <QTextObjectInterface>

class QTextDocument;

namespace corbelia {

class PageBlockAttachment;
class PageTextView;

// Lays out and draws the U+FFFC characters of page text that carry an
// attachment: mention chips inside lines, and the table, picture and embed
// blocks that stand alone on their paragraphs, as wide as the text.
class PageObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PageObjects(PageTextView* view);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    PageTextView* m_view;
};

} // namespace corbelia
