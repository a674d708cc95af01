#pragma once

#include <QObject>

namespace corbelia {

// The move-to-folder dialog as the window reads it: open or not.
class MoveDialog : public QObject {
    Q_OBJECT
public:
    static MoveDialog& shared();
    bool isOpen() const { return m_isOpen; }
    void setOpen(bool open);
    void close() { setOpen(false); }

Q_SIGNALS:
    void isOpenChanged();

private:
    MoveDialog() = default;
    bool m_isOpen = false;
};

} // namespace corbelia
