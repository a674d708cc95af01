/*
 * Lets a script take pictures of the main window and set, trace and report the cursor. Shots go to
 * the file that shotPath works out from the given name; the trace is an event filter on the
 * application that writes to the log. The trace and reportCursor name cursors through the same
 * function. The waits after a verb do not block: they hold back the next lines in
 * TestDriver::poll.
 */
#include "automation/TestDriver.h"

#include "platform/Log.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace corbelia {

namespace {

// Three shapes have names here; the rest read "other", with `withSize` followed by size and hot
// spot, as in "other(32x32 hot 16,16)". A cursor made from a bitmap has no pixmap, so the bitmap
// gives its size; a standard shape has neither and reads 0x0.
QString cursorName(const QCursor& cursor, bool withSize)
{
    switch (cursor.shape()) {
    case Qt::ArrowCursor: return QStringLiteral("arrow");
    case Qt::IBeamCursor: return QStringLiteral("iBeam");
    case Qt::PointingHandCursor: return QStringLiteral("pointingHand");
    default: break;
    }
    if (!withSize) return QStringLiteral("other");
    const QSize size = cursor.pixmap().isNull() ? cursor.bitmap().size() : cursor.pixmap().size();
    return QStringLiteral("other(%1x%2 hot %3,%4)")
        .arg(size.width())
        .arg(size.height())
        .arg(cursor.hotSpot().x())
        .arg(cursor.hotSpot().y());
}

// The cursor that shows over `widget`: an application-wide one first, else
// the widget's own or the nearest ancestor's.
QCursor shownCursor(const QWidget* widget)
{
    if (const QCursor* override = QGuiApplication::overrideCursor()) return *override;
    return widget ? widget->cursor() : QCursor(Qt::ArrowCursor);
}

// The trace of cursor changes: the widget that changed it and its ancestors
// stand for the calling code, which a trace of stack frames would name.
class CursorTrace : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of other objects too, and returns false
    // on each path so that none is swallowed. A cursor change logs up to nine class names from the
    // widget outward. An enter is logged only for widgets that take input methods, with frame and
    // pointer both in the window's coordinates.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget) return false;
        if (event->type() == QEvent::CursorChange) {
            QStringList chain;
            for (const QWidget* w = widget; w && chain.size() < 9; w = w->parentWidget())
                chain << QString::fromLatin1(w->metaObject()->className());
            log(QStringLiteral("CursorTrace ") + cursorName(widget->cursor(), false) + QStringLiteral(": ") +
                chain.join(QStringLiteral(" < ")));
        } else if (event->type() == QEvent::Enter && widget->testAttribute(Qt::WA_InputMethodEnabled)) {
            const QRect frame(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
            const QPointF at = static_cast<QEnterEvent*>(event)->scenePosition();
            log(QStringLiteral("CursorTrace entered corbelia.") +
                TestDriver::unqualifiedTypeName(widget).value_or(QString()) +
                QStringLiteral(" frame (%1, %2, %3, %4) at (%5, %6)")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(at.x())
                    .arg(at.y()));
        }
        return false;
    }
};

// Set once and not cleared: a second filter would log each change twice.
bool cursorTraceOn = false;

} // namespace

QString TestDriver::shotFolder()
{
    // This variable wins. Without it the folder is "mac" beside the command file: "/w/run/cmds"
    // gives "/w/run/mac".
    const QString chosen = qEnvironmentVariable("CORBELIA_SHOT_DIR");
    if (!chosen.isEmpty()) return chosen;
    const QString driver = qEnvironmentVariable("CORBELIA_DRIVER");
    return QFileInfo(driver.isEmpty() ? QDir::tempPath() : driver).path() + QStringLiteral("/mac");
}

// The ending is taken off and put back, so "home" and "home.png" name the same file in the shot
// folder. An absolute path skips the folder: "/tmp/a" becomes "/tmp/a.png".
QString TestDriver::shotPath(const QString& name)
{
    const QString bare = name.endsWith(QStringLiteral(".png")) ? name.chopped(4) : name;
    if (bare.startsWith(u'/')) return bare + QStringLiteral(".png");
    return shotFolder() + u'/' + bare + QStringLiteral(".png");
}

QString TestDriver::cursorName(const QWidget* widget)
{
    // Qualified, as this member hides the free function of the same name.
    return corbelia::cursorName(shownCursor(widget), false);
}

void TestDriver::reportCursor(QPointF at, const QString& label)
{
    QWidget* window = mainWindow();
    QWidget* hit = nullptr;
    // A point outside the window, or no window at all, leaves `hit` null: the log then says "nil"
    // and the arrow, unless an application-wide cursor is set.
    if (window && window->rect().contains(at.toPoint())) {
        hit = window->childAt(at.toPoint());
        if (!hit) hit = window;
    }
    log(QStringLiteral("TestDriver cursor at ") + label + QStringLiteral(": ") + corbelia::cursorName(shownCursor(hit), true) +
        QStringLiteral(" · hit ") + typeName(hit).value_or(QStringLiteral("nil")));
}

void TestDriver::installCursorTrace()
{
    if (cursorTraceOn) return;
    cursorTraceOn = true;
    QCoreApplication::instance()->installEventFilter(new CursorTrace(QCoreApplication::instance()));
}

bool TestDriver::runScreenVerb(const Line& line)
{
    const QString& verb = line.words[0];
    const int n = line.count();
    if (verb == u"shot" && n >= 2) {
        QWidget* window = mainWindow();
        if (!window) return true;
        const QString path = shotPath(line.word(1));
        QDir().mkpath(QFileInfo(path).path());
        // The grab works offscreen too; it reads the window's own drawing.
        const bool saved = window->grab().toImage().save(path, "PNG");
        log(QStringLiteral("TestDriver: shot ") + path + QStringLiteral(" (") + QString::number(saved ? 0 : 1) + u')');
        wait(0.6);
    } else if (verb == u"setcursor" && n >= 2) {
        const QString& name = line.word(1);
        const Qt::CursorShape shape = name == u"ibeam" ? Qt::IBeamCursor
                                      : name == u"hand" ? Qt::PointingHandCursor
                                                        : Qt::ArrowCursor;
        // Only the window's own cursor changes: a child that has set one keeps it. An unknown name
        // sets the arrow.
        if (QWidget* window = mainWindow()) window->setCursor(shape);
        wait(0.05);
    } else if (verb == u"tracecursor") {
        installCursorTrace();
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia
