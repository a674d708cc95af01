/*
 * Lets a script move, resize and inspect the main window and work what lies over it: menus,
 * tooltips, toasts, alerts and dialogs. runWindowVerb looks up the main window anew for each line,
 * then acts, logs or both. It returns false only when no branch takes the line, so that
 * TestDriver::run can offer it to the next handler; a verb that lacks the window it needs still
 * counts as taken. The waits return at once and hold back later lines, which gives the interface
 * time to settle.
 */
#include "automation/TestDriver.h"

#include "chrome/SpacePill.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "interface/TooltipCenter.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "pages/document/LinkDialog.h"
#include "platform/Log.h"
#include "platform/RunFlags.h"
#include "updates/Feedback.h"
#include "viewers/screen/ViewerKeys.h"

#include <QApplication>
#include <QMessageBox>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <memory>

namespace corbelia {

namespace {

QString className(const QObject* object, const QString& none = QStringLiteral("nil"))
{
    return TestDriver::typeName(object).value_or(none);
}

// Cuts toward zero and does not round: 12.9 reads 12, and -12.9 reads -12.
QString whole(double value)
{
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The widget of `window` under `at` (window points), the window itself
// where no child lies, none outside it.
QWidget* under(QWidget* window, QPointF at)
{
    if (!window || !window->rect().contains(at.toPoint())) return nullptr;
    QWidget* child = window->childAt(at.toPoint());
    return child ? child : window;
}

void setFloating(QWidget* window, bool on)
{
    // On the window handle, which keeps the window shown; the widget's own
    // flags would hide it.
    if (QWindow* handle = window->windowHandle()) handle->setFlag(Qt::WindowStaysOnTopHint, on);
}

// Logs with no menu open too, then with the id "none" and the anchor "-". For an open menu the
// anchor is its top and bottom, such as "120–148".
void menuFrame(QWidget* window)
{
    const MenuCenter& menus = MenuCenter::shared();
    const std::optional<MenuCenter::Open>& open = menus.current();
    const QRectF panel = menus.panelFrame();
    const QString anchor =
        open ? whole(open->anchor.top()) + QChar(0x2013) + whole(open->anchor.bottom()) : QStringLiteral("-");
    log(QStringLiteral("TestDriver menu-frame ") + (open ? open->id : QStringLiteral("none")) + QStringLiteral(" x ") +
        whole(panel.x()) + QStringLiteral(" y ") + whole(panel.y()) + QStringLiteral(" w ") + whole(panel.width()) +
        QStringLiteral(" h ") + whole(panel.height()) + QStringLiteral(" bottom ") + whole(panel.bottom()) +
        QStringLiteral(" of ") + whole(window ? window->height() : 0) + QStringLiteral(" · anchor ") + anchor);
}

// The typed path is made absolute and clean first, so that the comparison with the default folder
// is between like forms: from /tmp, "a/../lib/" becomes "/tmp/lib". A folder that cannot hold a
// library is logged and changes nothing. The default folder is passed on as nullopt, not by its
// path.
void switchLibrary(const QString& typed)
{
    const QString path = QDir::cleanPath(QDir(typed).absolutePath());
    const bool canOpen = Library::canHoldLibrary(path);
    log(QStringLiteral("TestDriver switchlib ") + path + QStringLiteral(" canOpen=") + yesNo(canOpen));
    if (!canOpen) return;
    const bool isDefault = QDir::cleanPath(Library::defaultFolder()) == path;
    Library::switchLibrary(isDefault ? std::nullopt : std::optional<QString>(path));
}

} // namespace

// Logs a toast once while it stays up, however often the list changes. `seen` lives in the
// connected lambda and is replaced, not added to, at each change, so an id that went away and
// comes back is logged again. With `this` as context the connection ends with the driver.
void TestDriver::logToasts()
{
    auto seen = std::make_shared<QSet<QString>>();
    connect(&Toasts::shared(), &Toasts::itemsChanged, this, [seen] {
        QSet<QString> shown;
        for (const Toasts::Toast& toast : Toasts::shared().items()) {
            shown.insert(toast.id);
            if (seen->contains(toast.id)) continue;
            log(QStringLiteral("TestDriver toast shown: ") + toast.title + QStringLiteral(" | icon ") +
                toast.icon.value_or(QStringLiteral("none")) + QStringLiteral(" | action ") +
                (toast.action ? toast.action->label : QStringLiteral("none")));
        }
        *seen = shown;
    });
}

// One text for each view, its class and then its place in its parent, as in "QWidget (0.0, 0.0,
// 200.0, 40.0)".
QStringList TestDriver::viewSummaries(const QList<QWidget*>& views)
{
    QStringList texts;
    for (const QWidget* view : views) texts << className(view) + u' ' + rectText(view->geometry());
    return texts;
}

// The word counts are part of the match: "size 800" fits no branch here and returns false.
bool TestDriver::runWindowVerb(const Line& line)
{
    const QString& verb = line.words[0];
    const int n = line.count();
    QWidget* window = mainWindow();
    if (verb == u"glass" && n >= 3) {
        if (line.word(1) == u"standin") GlassProbe::shared().setStandIn(line.word(2) == u"on");
        wait(0.2);
    } else if (verb == u"front") {
        // In a background run the window is not brought forward; only the hold remains.
        if (window && !isBackgroundRun()) {
            window->raise();
            window->activateWindow();
        }
        wait(0.2);
    } else if (verb == u"float" && n >= 2) {
        if (window) setFloating(window, line.word(1) == u"on");
        wait(0.1);
    } else if (verb == u"ghost" && n >= 2) {
        if (window) {
            const bool on = line.word(1) == u"on";
            window->setWindowOpacity(on ? 0.02 : 1.0);
            if (QWindow* handle = window->windowHandle()) handle->setFlag(Qt::WindowTransparentForInput, on);
            // The same flag that "float" sets, so "ghost off" also ends an earlier "float on".
            setFloating(window, on);
            // In front, without taking the keyboard from where it is.
            window->setAttribute(Qt::WA_ShowWithoutActivating, on);
            if (on) window->raise();
        }
        wait(0.2);
    } else if (verb == u"size" && n >= 3) {
        bool wide = false, tall = false;
        const double width = line.word(1).toDouble(&wide), height = line.word(2).toDouble(&tall);
        // Both numbers must parse or nothing changes. Halves round away from zero: "size 1200.5
        // 800" gives 1201 by 800.
        if (window && wide && tall) {
            window->resize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
            WindowServices::centreOnScreen(window);
        }
        wait(0.3);
    } else if (verb == u"fullscreen") {
        // A toggle: the same line enters full screen and leaves it. The window system may take its
        // time over the change, hence the longest hold in this method.
        if (window) window->isFullScreen() ? window->showNormal() : window->showFullScreen();
        wait(1.2);
    } else if (verb == u"winsize") {
        if (!window) return true;
        QList<QWidget*> children;
        // Dialogs can be children of the window too, but are windows themselves and are left out.
        for (QObject* child : window->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) children << widget;
        log(QStringLiteral("TestDriver winsize frame ") + sizeText(window->frameGeometry().size()) +
            QStringLiteral(" content ") + sizeText(window->size()) + QStringLiteral(" subviews ") +
            listText(viewSummaries(children)));
    } else if (verb == u"movable") {
        if (!window || !windowMovable) return true;
        // Without a word the callback gets nullopt. With one, only "true" passes true, so "movable
        // on" passes false.
        const bool movable = windowMovable(n >= 2 ? std::optional<bool>(line.word(1) == u"true") : std::nullopt);
        log(QStringLiteral("TestDriver movable ") + yesNo(movable) + QStringLiteral(" pointer ") +
            pointText(window->mapFromGlobal(QCursor::pos())) + QStringLiteral(" height ") +
            decimal(window->frameGeometry().height()));
    } else if (verb == u"under" && n >= 3) {
        QStringList chain;
        // Walks outward and ends after the first widget that is a window, since parentWidget would
        // go on to that window's owner. A coordinate that is no number counts as 0.
        for (const QWidget* w = under(window, point(line.word(1), line.word(2))); w && chain.size() < 30;
             w = w->isWindow() ? nullptr : w->parentWidget())
            chain << className(w) + (w->isHidden() ? QStringLiteral(" (hidden)") : QString()) + u' ' +
                         QString::number(w->width()) + u'x' + QString::number(w->height());
        log(QStringLiteral("TestDriver under ") + chain.join(QStringLiteral(" < ")));
    } else if (verb == u"responder") {
        // The window's own focus widget, which it keeps while inactive, so this answers in a
        // background run too.
        const QWidget* focus = window ? window->focusWidget() : nullptr;
        log(QStringLiteral("TestDriver responder ") + className(focus) + QStringLiteral(" fieldEditor ") +
            yesNo(qobject_cast<const QLineEdit*>(focus) != nullptr) + QStringLiteral(" under ") +
            (n >= 3 ? className(under(window, point(line.word(1), line.word(2)))) : QStringLiteral("-")));
    } else if (verb == u"menu-frame") {
        menuFrame(window);
    } else if (verb == u"tooltip") {
        // The tooltip up now, while it is not closing.
        const TooltipCenter& tips = TooltipCenter::shared();
        const bool up = tips.isOpen() && tips.shown() && !tips.closing();
        log(QStringLiteral("TestDriver tooltip: ") + (up ? tips.shown()->label : QStringLiteral("none")));
    } else if (verb == u"spacemenu") {
        if (canvas && canvas() && window)
            for (SpacePill* pill : window->findChildren<SpacePill*>())
                if (pill->isVisible()) {
                    pill->toggleMenu();
                    break;
                }
        wait(0.3);
    } else if (verb == u"linkdialog" && n >= 2) {
        LinkDialog& dialog = LinkDialog::shared();
        if (line.word(1) == u"close")
            dialog.close();
        else
            dialog.open(QString(), [](const std::optional<QString>&) {});
        wait(0.3);
    } else if (verb == u"switchlib" && n >= 2) {
        // The words are joined again, so the path may hold single spaces; a run of spaces shrinks
        // to one.
        switchLibrary(line.rest(1));
        wait(0.3);
    } else if (verb == u"feedback-url") {
        // The URL comes by callback and no hold is set, so a script should wait for the log line
        // itself.
        Feedback::currentURL(
            [](const QUrl& url) { log(QStringLiteral("TestDriver feedback ") + url.toString(QUrl::FullyEncoded)); });
    } else if (verb == u"sketch") {
        ViewerKeys::shared().toggleSketch();
        wait(0.1);
    } else if (verb == u"toast" && n >= 2) {
        Toasts::shared().show(line.rest(1), std::nullopt, QStringLiteral("checkmark"));
        wait(0.1);
    } else if (verb == u"alert") {
        // The alert over the window now, with its whole text; with a path,
        // also its picture there.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Saved at the path as typed, not through shotPath: no folder or ending is added.
        if (box && box->isVisible() && n >= 2) box->grab().save(line.rest(1));
        log(QStringLiteral("TestDriver alert: ") + (box && box->isVisible() ? box->text() : QStringLiteral("none")));
    } else if (verb == u"toast-latest") {
        const Toasts::Toast* toast = Toasts::shared().latest();
        log(QStringLiteral("TestDriver toast-latest: ") + (toast ? toast->title : QStringLiteral("none")));
    } else if (verb == u"toast-press") {
        const Toasts::Toast* toast = Toasts::shared().latest();
        if (toast && toast->action) {
            // A copy, because running the action may change the toasts and leave `toast` dangling,
            // while the id is still needed for dismiss.
            const Toasts::Toast pressed = *toast;
            log(QStringLiteral("TestDriver toast-press: ") + pressed.title);
            if (pressed.action->run) pressed.action->run();
            Toasts::shared().dismiss(pressed.id);
        }
        wait(0.3);
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia
