#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

namespace corbelia {

class PageTextView;

// The widget that holds a block's view over the page text. A host that can
// make its view again (an embed's) lets go of it after it has been out of
// view for two seconds, writing a pending save of any page shown inside it
// first, and makes it anew, one generation later, when it comes back.
// A right-click, or a Control-click, anywhere in it is the page's context
// menu. Main thread only.
class BlockHost : public QWidget {
    Q_OBJECT
public:
    // Makes the view, or updates `reuse` (the view it made before) in place.
    using Remake = std::function<QWidget*(QWidget* reuse)>;

    explicit BlockHost(QWidget* content, QWidget* parent = nullptr);
    static BlockHost* make(QWidget* content, Remake remake, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // New content; ignored while parked. A host that can remake its view
    // updates the one it has, so the view keeps its state.
    void update(QWidget* content);
    void refresh();
    // In view or out of it (the place of moving in and out of a window).
    void setInView(bool inView);
    bool inView() const { return m_inView; }
    void park();
    bool parked() const { return m_parked; }
    int generation() const { return m_generation; }
    static constexpr int parkAfterMs = 2000;
    // The page text view this host sits in.
    PageTextView* textView() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setContent(QWidget* content);

    QPointer<QWidget> m_content;
    Remake m_remake;
    bool m_parked = false;
    bool m_inView = true;
    QTimer* m_parking = nullptr;
    int m_generation = 0;
};

} // namespace corbelia
