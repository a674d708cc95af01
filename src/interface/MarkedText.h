#pragma once

#include <QObject>
#include <QPointer>

class QEvent;

namespace corbelia {

// Follows, from the events an application-wide key filter sees, which field
// holds an input method's uncommitted text, so that the filter's keys wait
// while a person is still composing a character there.
class MarkedText {
public:
    // Sees one event sent to `watched`.
    void see(QObject* watched, const QEvent* event);
    // Whether the object with the focus holds uncommitted text.
    bool held() const;

private:
    QPointer<QObject> m_composing;
};

} // namespace corbelia
