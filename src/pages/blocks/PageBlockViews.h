#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <memory>
#include <unordered_map>

class QWidget;

namespace corbelia {

class PageBlockAttachment;
class PageTextView;

// What shows one block of page text: it loads the block's view (a picture
// or an embed card in a BlockHost) for the text's width, answers the
// block's bounds, and rebuilds the view, on the next turn of the event
// loop, when the width changed by more than half a point. Tables are drawn
// by the text's object handler and get no view here.
class PageBlockViewProvider {
public:
    PageBlockViewProvider(std::weak_ptr<PageBlockAttachment> attachment, PageTextView* parent);
    QWidget* loadView(double width);
    QWidget* view() const { return m_view; }
    QRectF bounds(double width);
    void relayoutIfWidthChanged(double width);
    double drawnWidth() const { return m_drawnWidth; }
    // Slides a newly put block down 13.2 points into place and fades it in
    // (only fades with reduced motion).
    static void arrive(QWidget* view);

private:
    std::weak_ptr<PageBlockAttachment> m_attachment;
    QPointer<PageTextView> m_parent;
    QPointer<QWidget> m_view;
    double m_drawnWidth = 0;
};

// The block views of one page text view: child widgets over its viewport,
// placed on their blocks whenever the text is laid out or scrolled, shown
// while their block is in view and told when it leaves (embeds let go of
// their content after a while), and marked selected as the selection moves
// over them. Main thread only.
class PageBlockViews : public QObject {
    Q_OBJECT
public:
    explicit PageBlockViews(PageTextView* view);
    ~PageBlockViews() override;

    // The provider of a block, made on first use.
    PageBlockViewProvider& provider(const std::shared_ptr<PageBlockAttachment>& attachment);
    // Places the views now (also done after every layout and scroll).
    void place();
    void schedulePlace();
    // Puts a block's view on the rectangle its text draws it in (text
    // coordinates), so the view never lags behind a new layout.
    void placeAt(const std::shared_ptr<PageBlockAttachment>& attachment, const QRectF& rect);
    // How far beyond the visible part a view still counts as in view.
    static constexpr double margin = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        std::weak_ptr<PageBlockAttachment> attachment;
        std::unique_ptr<PageBlockViewProvider> provider;
    };
    void watchLayout();
    void updateSelection();

    PageTextView* m_view;
    std::unordered_map<const PageBlockAttachment*, Entry> m_entries;
    QTimer m_place;
    QPointer<QObject> m_layout;
};

} // namespace corbelia
