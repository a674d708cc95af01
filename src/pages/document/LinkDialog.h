#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace corbelia {

// The window's one link dialog: the address typed for a link of a page's
// text, checked on save, and handed back to whoever opened it. Many parts of
// the window read isOpen() to stand back while it shows. Main thread only.
class LinkDialog : public QObject {
    Q_OBJECT
public:
    static LinkDialog& shared();

    bool isOpen() const { return m_isOpen; }
    const QString& value() const { return m_value; }
    void setValue(const QString& value); // clears the error when it changes
    const QString& error() const { return m_error; }

    // Shows the dialog with `value`; `apply` receives the saved address, or
    // none to remove the link; `cancel` runs when it is dismissed. Opening an
    // open dialog replaces its text and callbacks, which are dropped uncalled.
    void open(const QString& value, std::function<void(const std::optional<QString>&)> apply,
              std::function<void()> cancel = {});
    // Checks the field: an empty one removes the link, a valid one is
    // applied, anything else shows the error and keeps the dialog open.
    void save();
    // Closes and runs the cancel callback.
    void dismiss();
    // Closes without calling either callback.
    void close();

    // The address to hand on for what was typed, or none when it is no web,
    // mail or telephone link. An empty result means "remove the link".
    static std::optional<QString> checked(const QString& typed);
    static QString invalidMessage();

    // Whether a key event belongs to the main window (the app sets it; by
    // default, any event while no modal window is up).
    std::function<bool(const QKeyEvent*)> isMainWindowEvent;
    // The open dialog's key watch: Escape in the main window dismisses it
    // and is taken; true when the event was taken. The window's dialog layer
    // watches keys while the dialog is open and asks this.
    bool takeKey(const QKeyEvent* event);

Q_SIGNALS:
    void isOpenChanged();
    void valueChanged();
    void errorChanged();

private:
    LinkDialog() = default;
    void setOpen(bool open);
    void setError(const QString& error);

    bool m_isOpen = false;
    QString m_value;
    QString m_error;
    std::function<void(const std::optional<QString>&)> m_apply;
    std::function<void()> m_cancel;
};

} // namespace corbelia
