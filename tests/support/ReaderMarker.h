#pragma once

#include <QAccessible>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace corbelia::test {

// What a test sends after its action to count what a reader heard "once"
// or "never": an alert of a widget of its own, raised from the event loop
// after what the action has posted has run (and what that posted in turn),
// so a late duplicate is counted where a fixed wait could end before it.
// The listeners take it as any event; what came before it is the count.
class ReaderMarker {
public:
    ReaderMarker() { m_widget.setObjectName(QStringLiteral("ReaderMarker")); }
    ReaderMarker(const ReaderMarker&) = delete;
    ReaderMarker& operator=(const ReaderMarker&) = delete;

    // Sends a marker named `words()` afresh.
    void send()
    {
        m_widget.setAccessibleName(QStringLiteral("Reader marker %1").arg(++m_sent));
        QTimer::singleShot(0, &m_widget, [this] {
            QTimer::singleShot(0, &m_widget, [this] {
                QAccessibleEvent event(&m_widget, QAccessible::Alert);
                QAccessible::updateAccessibility(&event);
            });
        });
    }
    QString words() const { return m_widget.accessibleName(); }
    const QObject* object() const { return &m_widget; }

private:
    QWidget m_widget;
    int m_sent = 0;
};

} // namespace corbelia::test
