#pragma once

#include <QObject>

namespace corbelia {

// The per-item counter a card face reads so that a renewed thumbnail redraws
// exactly that card: it goes up by one each time the item's thumbnail was
// made again. Main thread only.
class RedrawCount : public QObject {
    Q_OBJECT
public:
    explicit RedrawCount(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    int value() const { return m_value; }
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_value = 0;
};

} // namespace corbelia
