#include "automation/TestDriver.h"

#include "automation/FirstCanvasFrame.h"

#include "automation/PageDriver.h"
#include "automation/PerfMeter.h"
#include "automation/StallMeter.h"
#include "interface/WindowServices.h"
#include "platform/Log.h"
#include "library/Library.h"
#include "platform/Date.h"
#include "platform/Notifications.h"
#include "platform/RunFlags.h"
#include "platform/UndoManager.h"
#include "updates/SystemFacts.h"
#include "updates/Updates.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLocale>
#include <QRectF>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt's entry for synthetic mouse input through the platform path, exported by
// Qt GUI for its test library; there is no public equivalent.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace corbelia {

const QString testDriverVerbNotification = QStringLiteral("app.corbelia.test-driver-verb");

TestDriver* TestDriver::s_shared = nullptr;

TestDriver::Line::Line(const QString& text)
    : raw(text)
    , words(text.split(u' ', Qt::SkipEmptyParts))
{
}

double TestDriver::Line::number(int i, double fallback) const
{
    bool ok = false;
    const double value = word(i).toDouble(&ok);
    return ok ? value : fallback;
}

QString TestDriver::Line::rest(int from) const
{
    return from < count() ? words.mid(from).join(u' ') : QString();
}

TestDriver::TestDriver(const QString& file, QObject* parent)
    : QObject(parent)
    , m_file(file)
    , m_busyUntil(monotonicSeconds())
{
}

bool TestDriver::polling() const
{
    return m_timer && m_timer->isActive();
}

TestDriver::~TestDriver()
{
    if (s_shared == this) s_shared = nullptr;
}

void TestDriver::startIfRequested()
{
    // The application shell installs the keystroke-latency probe just before this call.
    const QString path = qEnvironmentVariable("CORBELIA_DRIVER");
    if (path.isEmpty()) return;
    auto* driver = new TestDriver(path, QCoreApplication::instance());
    if (!driver->start()) {
        delete driver;
        return;
    }
    delete s_shared;
    s_shared = driver;
    FirstCanvasFrame::watch();
    driver->logToasts();
    // Lines are read only from here on, so no page line can come before the
    // page driver that takes it.
    installPageDriver();
}

std::optional<QString> TestDriver::refusal(int fd)
{
    struct stat facts {};
    if (fstat(fd, &facts) != 0)
        return QStringLiteral("cannot be read (") + QString::fromLocal8Bit(std::strerror(errno)) + u')';
    if (!S_ISREG(facts.st_mode)) return QStringLiteral("is not a regular file");
    if (facts.st_uid != geteuid()) return QStringLiteral("is not owned by this user");
    if (facts.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("can be written by other users");
    return std::nullopt;
}

int TestDriver::openChecked(const QString& path, int flags, mode_t mode, QString& why)
{
    // Not through a final symbolic link, which could lead to a file someone
    // else controls; not waiting on a pipe. What was opened is what is checked.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        why = errno == ELOOP ? QStringLiteral("is not a regular file")
                             : QStringLiteral("cannot be read (") + QString::fromLocal8Bit(std::strerror(errno)) + u')';
        return -1;
    }
    if (const std::optional<QString> refused = refusal(fd)) {
        ::close(fd);
        why = *refused;
        return -1;
    }
    return fd;
}

std::optional<QString> TestDriver::refusal(const QString& path)
{
    QString why;
    const int fd = openChecked(path, O_RDONLY, 0, why);
    if (fd < 0) return why;
    ::close(fd);
    return std::nullopt;
}

bool TestDriver::start()
{
    const QByteArray name = QFile::encodeName(m_file);
    struct stat facts {};
    if (lstat(name.constData(), &facts) != 0 && errno == ENOENT) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    if (const std::optional<QString> why = refusal(m_file)) {
        log(QStringLiteral("TestDriver: not started: the command file ") + m_file + u' ' + *why);
        return false;
    }
    // Lines already in the file run too, from its first byte.
    m_offset = 0;
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(30);
        connect(m_timer, &QTimer::timeout, this, &TestDriver::poll);
    }
    m_timer->start();
    return true;
}

void TestDriver::poll()
{
    // Checked again at every read: the file may have been opened up, handed
    // to someone else or replaced since the start.
    QString why;
    const int fd = openChecked(m_file, O_RDONLY, 0, why);
    struct stat facts {};
    // A file that is not there (between a writer's remove and its rename)
    // has nothing to obey; it is checked again when it comes back.
    if (fd < 0 && lstat(QFile::encodeName(m_file).constData(), &facts) != 0 && errno == ENOENT) return;
    if (fd < 0) {
        m_timer->stop();
        m_queue.clear();
        log(QStringLiteral("TestDriver: stopped: the command file ") + m_file + u' ' + why);
        return;
    }
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, off_t(m_offset + quint64(bytes.size())));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(chunk, qsizetype(got));
    }
    ::close(fd);
    // Only whole lines are taken: a tail without its line feed is a line
    // still being written, read again once the rest has arrived, so that it
    // never runs as a broken command (nor splits a character in two).
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    if (end > 0) {
        m_offset += static_cast<quint64>(end);
        m_queue << QString::fromUtf8(bytes.first(end)).split(u'\n', Qt::SkipEmptyParts);
    }
    while (monotonicSeconds() >= m_busyUntil && !m_queue.isEmpty()) {
        run(m_queue.takeFirst());
        // Without real input events nothing else ends the turn's undo group.
        if (isBackgroundRun()) Library::shared().undo().closeEventGroup();
    }
}

void TestDriver::wait(double seconds)
{
    m_busyUntil = monotonicSeconds() + seconds;
    m_lastWait = seconds;
}

void TestDriver::run(const QString& text)
{
    const Line line(text);
    if (line.words.isEmpty()) return;
    m_runningLine = text;
    if (runFrameVerb(line) || runInputVerb(line) || runGestureVerb(line) || runWindowVerb(line) ||
        runCaptureVerb(line) || runSearchVerb(line) || runCloudVerb(line) || runOnboardingVerb(line) ||
        runKeyVerb(line) || runScreenVerb(line) || runPasteboardVerb(line) || runFileVerb(line) || runLibVerb(line))
        return;
    if (line.words[0] == u"do" && line.count() >= 2) {
        // The window's commands answer from the application's side of the
        // verb notification; the hold is the same whoever takes the line.
        wait(0.1);
        if (line.word(1) == u"edit-save") runFileVerb(Line(QStringLiteral("edit-save")));
    }
    Notifications::shared().post(testDriverVerbNotification, QVariant(line.words));
}

bool TestDriver::runFrameVerb(const Line& line)
{
    const QString& verb = line.words[0];
    const int n = line.count();
    if (verb == u"wait" && n >= 2) {
        wait(line.number(1, 0.5));
    } else if (verb == u"mark" && n >= 2) {
        log(QStringLiteral("TestDriver mark ") + line.word(1) + u' ' +
            QString::asprintf("%.3f", Date::now().timeIntervalSince1970()));
    } else if (verb == u"status") {
        log(status());
    } else if (verb == u"caret" && n >= 2) {
        setActAsKey(line.word(1) == u"on");
        wait(0.1);
    } else if (verb == u"pb-save") {
        saveClipboard();
    } else if (verb == u"pb-restore") {
        restoreClipboard();
    } else if (verb == u"perf" && n >= 2) {
        if (line.word(1) == u"begin")
            PerfMeter::shared().start();
        else
            PerfMeter::shared().stop(line.word(2), m_file + QStringLiteral(".perf"));
    } else if (verb == u"stalls" && n >= 2) {
        if (line.word(1) == u"begin")
            StallMeter::shared().start();
        else
            StallMeter::shared().stop(line.word(2));
    } else {
        return false;
    }
    return true;
}

QString TestDriver::phaseText(Updates::Phase phase, const QString& version, std::optional<double> fraction)
{
    const auto quoted = [](const QString& text) { return u'"' + text + u'"'; };
    switch (phase) {
    case Updates::Phase::idle: return QStringLiteral("idle");
    case Updates::Phase::checking: return QStringLiteral("checking");
    case Updates::Phase::downloading:
        return QStringLiteral("downloading(version: ") + quoted(version) + QStringLiteral(", fraction: ") +
               (fraction ? QString::number(*fraction) : QStringLiteral("nil")) + u')';
    case Updates::Phase::ready: return QStringLiteral("ready(version: ") + quoted(version) + u')';
    case Updates::Phase::installing: return QStringLiteral("installing");
    }
    return QStringLiteral("idle");
}

QString TestDriver::status() const
{
    const auto yes = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QWidget* window = mainWindow();
    // The build number, as analytics reports it, not the version shown.
    const QString build = SystemFacts::mainBundle().build.value_or(QString());
    const Updates& updates = Updates::shared();
    return QStringLiteral("TestDriver status: active ") +
           yes(QGuiApplication::applicationState() == Qt::ApplicationActive) + QStringLiteral(", key ") +
           yes(window && window->isActiveWindow()) + QStringLiteral(", updates ") +
           (updates.on() ? phaseText(updates.phase(), updates.version(), updates.fraction()) : QStringLiteral("off")) +
           QStringLiteral(", build ") + (build.isEmpty() ? QStringLiteral("?") : build);
}

void TestDriver::saveClipboard()
{
    QList<QHash<QString, QByteArray>> items;
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
        QHash<QString, QByteArray> item;
        for (const QString& format : data->formats()) {
            const QByteArray bytes = data->data(format);
            if (!bytes.isNull()) item.insert(format, bytes);
        }
        if (!data->formats().isEmpty()) items << item;
    }
    m_savedPasteboard = items;
}

void TestDriver::restoreClipboard()
{
    if (!m_savedPasteboard) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // This platform's clipboard holds one item; it is the only one saved.
    for (const auto& item : *m_savedPasteboard) {
        auto* data = new QMimeData;
        for (auto it = item.begin(); it != item.end(); ++it) data->setData(it.key(), it.value());
        clipboard->setMimeData(data);
    }
    m_savedPasteboard.reset();
}

QList<QWidget*> TestDriver::windowsInOrder()
{
    const QList<QWindow*> order = QGuiApplication::allWindows();
    QWidgetList widgets = QApplication::topLevelWidgets();
    const auto rank = [&order](const QWidget* w) {
        const qsizetype at = order.indexOf(w->windowHandle());
        return at < 0 ? order.size() : at;
    };
    std::stable_sort(widgets.begin(), widgets.end(),
                     [&rank](const QWidget* a, const QWidget* b) { return rank(a) < rank(b); });
    return widgets;
}

QWidget* TestDriver::mainWindow()
{
    for (QWidget* widget : windowsInOrder())
        if (widget->isWindow() && widget->isVisible() && widget->frameGeometry().width() > 400) return widget;
    return nullptr;
}

QPointF TestDriver::point(const QString& x, const QString& y)
{
    if (!mainWindow()) return {};
    const auto number = [](const QString& word) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        return ok ? value : 0.0;
    };
    // Scripts give points from the window's top left, which is where this
    // platform's window coordinates start.
    return {number(x), number(y)};
}

void TestDriver::postMouse(int type, int clicks, Qt::KeyboardModifiers flags, QPointF at)
{
    QWidget* window = mainWindow();
    if (!window || !window->windowHandle() || type < 1 || type > 6) return;
    const bool press = type == 1 || type == 3;
    if (press) {
        if (!(QGuiApplication::applicationState() == Qt::ApplicationActive && window->isActiveWindow())) {
            if (isBackgroundRun()) {
                // Key for the application only; the window system's focus stays where the user has it.
                QApplication::setActiveWindow(window);
            } else {
                window->raise();
                window->activateWindow();
            }
        }
    }
    QEvent::Type kind = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons held = Qt::NoButton;
    switch (type) {
    case 1: kind = QEvent::MouseButtonPress, button = Qt::LeftButton, held = Qt::LeftButton; break;
    case 2: kind = QEvent::MouseButtonRelease, button = Qt::LeftButton; break;
    case 3: kind = QEvent::MouseButtonPress, button = Qt::RightButton, held = Qt::RightButton; break;
    case 4: kind = QEvent::MouseButtonRelease, button = Qt::RightButton; break;
    case 6: held = Qt::LeftButton; break;
    default: break;
    }
    // Through the platform's input path, so that grabs, hover and double
    // clicks work as for real input: a second press soon after the first at
    // the same place is the double click, whatever `clicks` says.
    (void)clicks;
    QPointer<QWindow> target = window->windowHandle();
    const QPointF global = window->mapToGlobal(at);
    const int stamp = static_cast<int>(static_cast<qint64>(monotonicSeconds() * 1000) & 0x7fffffff);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [=] {
            if (target) qt_handleMouseEvent(target, at, global, held, button, kind, flags, stamp);
        },
        Qt::QueuedConnection);
}

void TestDriver::setActAsKey(bool on)
{
    WindowServices::setKeyWindowOverride(on);
}

std::optional<QString> TestDriver::typeName(const QObject* object)
{
    if (!object) return std::nullopt;
    return QString::fromLatin1(object->metaObject()->className());
}

std::optional<QString> TestDriver::unqualifiedTypeName(const QObject* object)
{
    if (!object) return std::nullopt;
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype cut = name.lastIndexOf(QStringLiteral("::"));
    return cut < 0 ? name : name.mid(cut + 2);
}

QString TestDriver::decimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u"inf") && !text.contains(u"nan"))
        text += QStringLiteral(".0");
    return text;
}

QString TestDriver::rectText(const QRectF& rect)
{
    return u'(' + decimal(rect.x()) + QStringLiteral(", ") + decimal(rect.y()) + QStringLiteral(", ") +
           decimal(rect.width()) + QStringLiteral(", ") + decimal(rect.height()) + u')';
}

QString TestDriver::sizeText(const QSizeF& size)
{
    return u'(' + decimal(size.width()) + QStringLiteral(", ") + decimal(size.height()) + u')';
}

QString TestDriver::pointText(const QPointF& point)
{
    return u'(' + decimal(point.x()) + QStringLiteral(", ") + decimal(point.y()) + u')';
}

QString TestDriver::listText(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts) {
        QString out = QStringLiteral("\"");
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '"': out += QStringLiteral("\\\""); break;
            case '\\': out += QStringLiteral("\\\\"); break;
            case '\n': out += QStringLiteral("\\n"); break;
            case '\r': out += QStringLiteral("\\r"); break;
            case '\t': out += QStringLiteral("\\t"); break;
            case 0: out += QStringLiteral("\\0"); break;
            default:
                if (c.unicode() < 0x20)
                    out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
                else
                    out += c;
            }
        }
        quoted << out + u'"';
    }
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

} // namespace corbelia
