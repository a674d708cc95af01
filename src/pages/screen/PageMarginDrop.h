#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QMimeData;
class QWidget;

namespace corbelia {

class PageTextView;

// Drags that reach a page column but not its text (the margins beside it,
// the space around the title) go into the column's own page text at the
// block boundary the text's drop spot gives for the pointer, with the same
// insertion line and the same insertion as a drop onto the text. Installed
// on the column's scrolling surface. Main thread only.
class PageMarginDrop : public QObject {
public:
    PageMarginDrop(QWidget* surface, std::function<PageTextView*()> text);

    // What a drag over the margins does, at a point of the text's viewport:
    // copies into the page when the text can take it (and shows the line
    // there), else nothing (and no line).
    static Qt::DropAction hover(PageTextView* text, const QMimeData& data, QPointF point);
    static void exited(PageTextView* text);
    // Drops at the point; false when nothing could go into the page, so the
    // drag's source sees the refusal.
    static bool perform(PageTextView* text, const QMimeData& data, QPointF point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_surface;
    std::function<PageTextView*()> m_text;
};

} // namespace corbelia
