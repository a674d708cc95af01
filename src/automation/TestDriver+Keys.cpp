#include "automation/DriverKeys.h"
#include "automation/TestDriver.h"
#include "pages/screen/RestingText.h"

#include "platform/RunFlags.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

// Qt's entry for synthetic key input through the platform path (shortcuts
// first, then the focus widget), exported by Qt GUI for its test library.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace corbelia {

namespace {

// This platform's key events carry no text for the special keys, which the
// driver's key table gives characters of the private-use range U+F700 to
// U+F8FF.
QString eventText(const QString& characters)
{
    if (characters.size() == 1 && characters[0].unicode() >= 0xf700 && characters[0].unicode() <= 0xf8ff) return {};
    return characters;
}

// The native scan codes of the two Ctrl keys (X keycodes), which tell them apart.
constexpr quint32 leftCtrlScanCode = 37, rightCtrlScanCode = 105;

} // namespace

QWidget* TestDriver::backgroundTextTarget(QWidget* window)
{
    if (!isBackgroundRun() || !window) return nullptr;
    // Menus and the palette are popups; sheets and dialogs are modal.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return nullptr;
    QWidget* focus = window->focusWidget();
    return focus && focus->testAttribute(Qt::WA_InputMethodEnabled) ? focus : nullptr;
}

void TestDriver::postKey(bool down, int code, Qt::KeyboardModifiers flags, const QString& text)
{
    // A modal dialog over the window takes the keys, as the window it
    // blocks would not.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* window = modal ? modal->window() : mainWindow();
    QPointer<QWindow> target = window ? window->windowHandle() : QGuiApplication::focusWindow();
    if (!target) return;
    const int key = DriverKeys::qtKey(code);
    const QEvent::Type type = down ? QEvent::KeyPress : QEvent::KeyRelease;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [=] {
            if (target) qt_handleKeyEvent(target, type, key, flags, eventText(text), false, 1);
        },
        Qt::QueuedConnection);
}

void TestDriver::sendKey(bool down, int code, Qt::KeyboardModifiers flags, const QString& text, QWidget* target)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, DriverKeys::qtKey(code), flags, 0,
                    static_cast<quint32>(code), 0, eventText(text));
    QApplication::sendEvent(target, &event);
}

void TestDriver::typeText(const QString& text)
{
    QWidget* target = backgroundTextTarget(mainWindow());
    for (qsizetype i = 0; i < text.size();) {
        // One character at a time, surrogate pairs kept whole.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, length);
        i += length;
        const std::optional<int> code = DriverKeys::characterKeyCode(c.toLower().at(0));
        if (!code || c.size() > 1) {
            // No key types it: it arrives as an input method's committed text.
            QInputMethodEvent* event = new QInputMethodEvent;
            event->setCommitString(c);
            if (target) {
                QApplication::sendEvent(target, event);
                delete event;
            } else if (QObject* focus = QGuiApplication::focusObject()) {
                QCoreApplication::postEvent(focus, event);
            } else {
                delete event;
            }
            continue;
        }
        const Qt::KeyboardModifiers flags = c.at(0).isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        if (target) {
            sendKey(true, *code, flags, c, target);
        } else {
            postKey(true, *code, flags, c);
            postKey(false, *code, flags, c);
        }
    }
}

bool TestDriver::runKeyVerb(const Line& line)
{
    const QString& verb = line.words[0];
    const int n = line.count();
    const auto code = [&line] {
        bool ok = false;
        const uint value = line.word(1).toUInt(&ok);
        return ok && value <= 0xffff ? static_cast<int>(value) : 0;
    };
    if (verb == u"key" && n >= 2) {
        const int key = code();
        const Qt::KeyboardModifiers flags = DriverKeys::modifiers(line.words, 2);
        const QString base = DriverKeys::baseCharacters(key);
        const QString characters = flags & Qt::ShiftModifier ? base.toUpper() : base;
        QWidget* window = mainWindow();
        QWidget* target = backgroundTextTarget(window);
        wait(0.1);
        // A page's words the keyboard only rests in (the person not in them
        // yet) leave the key to the window first, as a person's key does:
        // the window's Escape closes the page.
        if (!target || RestingText::rests(target)) {
            postKey(true, key, flags, characters);
            postKey(false, key, flags, characters);
            return true;
        }
        const Qt::KeyboardModifiers mods =
            flags & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        const auto perform = [target](const char* slot) { return QMetaObject::invokeMethod(target, slot); };
        if (mods == Qt::ControlModifier) {
            static const QHash<QString, const char*> edits = {
                {QStringLiteral("a"), "selectAll"}, {QStringLiteral("c"), "copy"},
                {QStringLiteral("x"), "cut"},       {QStringLiteral("v"), "paste"}};
            if (const char* slot = edits.value(base); slot && perform(slot)) return true;
        }
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && base == u"v" && perform("pasteAsPlainText"))
            return true;
        if (base == u"z" && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
            perform(mods & Qt::ShiftModifier ? "redo" : "undo");
            return true;
        }
        if (mods & Qt::ControlModifier) {
            // Offered to the window's shortcuts first, as a key equivalent.
            postKey(true, key, flags, characters);
            postKey(false, key, flags, characters);
        } else {
            sendKey(true, key, flags, characters, target);
        }
    } else if ((verb == u"keydown" || verb == u"keyup") && n >= 2) {
        const int key = code();
        postKey(verb == u"keydown", key, Qt::NoModifier, DriverKeys::keyName(key).value_or(QString()));
        wait(0.05);
    } else if (verb == u"type" && n >= 2) {
        // The raw line keeps the spaces inside the text.
        QString raw = line.raw;
        while (raw.startsWith(u' ')) raw.remove(0, 1);
        typeText(raw.mid(5));
        wait(0.1);
    } else if (verb == u"doublecmd") {
        QWidget* window = mainWindow();
        QPointer<QWindow> target = window ? window->windowHandle() : QGuiApplication::focusWindow();
        // Both Ctrl keys down, then up: the chord that calls up the coworker.
        struct Step {
            QEvent::Type type;
            quint32 scanCode, code, deviceFlags;
            Qt::KeyboardModifiers flags;
        };
        const Step steps[] = {
            {QEvent::KeyPress, leftCtrlScanCode, 55, 0x8, Qt::ControlModifier},
            {QEvent::KeyPress, rightCtrlScanCode, 54, 0x18, Qt::ControlModifier},
            {QEvent::KeyRelease, rightCtrlScanCode, 54, 0x8, Qt::ControlModifier},
            {QEvent::KeyRelease, leftCtrlScanCode, 55, 0, Qt::NoModifier},
        };
        if (target)
            for (const Step& step : steps)
                QCoreApplication::postEvent(target, new QKeyEvent(step.type, Qt::Key_Control, step.flags,
                                                                  step.scanCode, step.code, step.deviceFlags));
        wait(0.15);
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia
