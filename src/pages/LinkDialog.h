#pragma once

#include <QObject>

namespace corbelia {

// The page editor's link dialog as the window reads it.
class LinkDialog : public QObject {
    Q_OBJECT
public:
    static LinkDialog& shared();
    bool isOpen() const { return m_isOpen; }
    void setOpen(bool open);
    void close() { setOpen(false); }

Q_SIGNALS:
    void isOpenChanged();

private:
    LinkDialog() = default;
    bool m_isOpen = false;
};

} // namespace corbelia
