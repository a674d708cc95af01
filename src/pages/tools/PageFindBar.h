#pragma once

#include "interface/Motion.h"

#include <QWidget>

namespace corbelia {

class FindBarChrome;
class PageFind;

// The find bar of a page, over its page column while find in page is open
// there: the shared find-bar chrome filled from the one PageFind.
class PageFindBar : public QWidget {
    Q_OBJECT
public:
    explicit PageFindBar(PageFind& find, QWidget* parent = nullptr);
    FindBarChrome* chrome() const { return m_chrome; }
    QSize sizeHint() const override;
    // How the bar arrives (fading in from 0.97) and leaves (fading towards
    // 0.98, quickly); only the fades under reduced motion.
    static Transition transition();

    // The count as shown and as spoken, and what a new count announces.
    static QString countText(const QString& query, int current, int count);
    static QString spokenCount(const QString& query, int current, int count);
    static QString announcement(int count);

private:
    void sync();
    PageFind& m_find;
    FindBarChrome* m_chrome;
    int m_focusTurn = 0;
    int m_count = 0;
};

} // namespace corbelia
