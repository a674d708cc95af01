#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace corbelia {

class PageTextView;

// The window's find keys for pages: Ctrl+F opens find in page, Ctrl+G and
// Shift+Ctrl+G step through its matches, for the one page of the window that
// owns those keys, wherever the keyboard focus is. Notes, pages being read
// and embedded pages never own them, nor does any page while a layer is open
// over the screens; then the page with the find bar, the page holding the
// focus (or whose table cell or embedded page does), and else the page of
// the focused pane. Installed on the application once, with the first page
// text view; main thread only.
class PageFindKeys : public QObject {
    Q_OBJECT
public:
    static void install();
    static bool ownsWindowKeys(const PageTextView& view);
    // Acts on a find key for `window`'s pages; false when no page owns it.
    static bool handle(QKeyEvent* event, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PageFindKeys(QObject* parent);
};

} // namespace corbelia
