/*
 * Follows a page text view for a limited time and logs its scroll position, place in the window,
 * height, top margin and selection start whenever one of them changes. The watch function only
 * creates a PageWatch: the object starts its own clock and timer, and later deletes itself.
 * Several can run side by side, each with its own last sample.
 */
#include "automation/PageDriver.h"

#include "automation/TestDriver.h"
#include "pages/editor/PageTextView.h"
#include "platform/Log.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

namespace corbelia::PageDriverCommands {

namespace {

// One "page-watch": every 4 ms a sample of where the page's text stands,
// logged when it differs from the last one, until its time is up. It holds
// the view while it runs; a view taken out of its window is still sampled.
class PageWatch : public QObject {
public:
    // Owned by the application and not by the view, so it outlives the view and can still log its
    // end.
    PageWatch(PageTextView& view, double seconds)
        : QObject(QCoreApplication::instance())
        , m_view(&view)
        , m_length(seconds)
    {
        m_started.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(4);
        connect(&m_timer, &QTimer::timeout, this, &PageWatch::tick);
        m_timer.start();
    }

private:
    void tick()
    {
        // The guarded pointer does not keep the view alive; a destroyed view ends the watch early.
        if (elapsed() >= m_length || !m_view) {
            // Stopped first, because deleteLater waits for the event loop and another tick could
            // otherwise come in between.
            m_timer.stop();
            log(QStringLiteral("PageDriver: watch end"));
            deleteLater();
            return;
        }
        const QString line = sample(*m_view);
        // The time is left out of the sample, or no two would be equal. The last sample starts
        // empty, so the first one is logged.
        if (line == m_last) return;
        m_last = line;
        log(QString::asprintf("PageDriver: watch %.1f ms ", elapsed() * 1000) + line);
    }

    static QString sample(PageTextView& view)
    {
        const QAbstractScrollArea* area = nullptr;
        for (QWidget* up = view.parentWidget(); up && !area; up = up->isWindow() ? nullptr : up->parentWidget())
            area = qobject_cast<const QAbstractScrollArea*>(up);
        const QWidget* window = view.window() != &view ? view.window() : nullptr;
        // -1 marks a view with no enclosing scroll area, and below, one outside a window.
        const double scroll = area ? area->verticalScrollBar()->value() : -1.0;
        const double textTop = window ? view.mapTo(window, QPoint(0, 0)).y() : -1.0;
        const double inset = view.document()->rootFrame()->frameFormat().topMargin();
        return QString::asprintf("scroll %.1f textTop %.1f height %.1f inset %.1f sel %d", scroll, textTop,
                                 double(view.height()), inset, view.textCursor().selectionStart());
    }

    double elapsed() const { return double(m_started.nsecsElapsed()) / 1e9; }

    QPointer<PageTextView> m_view;
    double m_length;
    QElapsedTimer m_started;
    QTimer m_timer;
    QString m_last;
};

} // namespace

void watch(PageTextView& view, const QStringList& words)
{
    bool ok = false;
    const double seconds = words[1].toDouble(&ok);
    // Unreadable seconds count as 1. Zero or less ends at the first tick, with no sample logged.
    new PageWatch(view, ok ? seconds : 1.0);
}

} // namespace corbelia::PageDriverCommands
