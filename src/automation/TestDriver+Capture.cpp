/*
 * Runs the two capture verbs of the test driver: `burst`, which photographs the main window
 * repeatedly, and `layers`, which logs its widget tree's effects. A Burst works on its own after
 * the verb has started it: a zero-interval timer collects half-size pictures in memory, an
 * optional step runs 50 ms in, and finish() hands the frames to a thread pool for writing. The
 * timer and the step can end in either order, and m_stepPending decides which of them calls
 * finish(). The layer dump is a plain recursion that completes within the verb.
 */
#include "automation/TestDriver.h"

#include "canvas/model/CanvasModel.h"
#include "palette/Palette.h"
#include "platform/Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace corbelia {

namespace {

// One "burst": the window grabbed as fast as the main thread allows, one
// picture a turn of its event loop so that the step and the window's own
// drawing run between them; the files are written after the last grab, off
// the main thread.
class Burst : public QObject {
public:
    // The window is the parent, so a burst still running is deleted along with it; otherwise the
    // object deletes itself in finish().
    Burst(QWidget* window, int count, QString folder, QString step)
        : QObject(window)
        , m_window(window)
        , m_count(count)
        , m_folder(std::move(folder))
    {
        m_started.start();
        QDir().mkpath(m_folder);
        // An interval of 0 fires once the loop has handled its pending events, which gives one
        // grab per turn.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &Burst::grab);
        m_timer.start();
        m_stepPending = !step.isEmpty();
        if (m_stepPending) QTimer::singleShot(50, this, [this, step] { runStep(step); });
    }

private:
    void grab()
    {
        if (m_attempts >= m_count || !m_window) {
            // A short burst can be grabbed whole before its step is due; it
            // waits for the step, which would otherwise go with it unrun.
            if (m_stepPending && m_window) return m_timer.stop();
            return finish();
        }
        // Counted before the grab can fail, so a window that yields empty pictures still ends the
        // burst after m_count turns.
        ++m_attempts;
        const QImage whole = m_window->grab().toImage();
        if (whole.isNull()) return;
        // Half the width and height keeps a quarter of the pixels in memory: 1001 x 701 becomes
        // 500 x 350. A side of one pixel halves to 0 and the frame is skipped.
        const QSize half(whole.width() / 2, whole.height() / 2);
        if (half.isEmpty()) return;
        QImage small = whole.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (small.isNull()) return;
        // The time is read after grabbing and scaling, so it marks the end of this frame's work.
        m_frames.push_back({elapsedSeconds(), std::move(small)});
    }

    void runStep(const QString& step)
    {
        m_stepPending = false;
        // A stopped timer means that all grabs are done and grab() left the ending to the step.
        // finish() is queued rather than called, so the step below runs first.
        if (!m_timer.isActive()) QTimer::singleShot(0, this, [this] { finish(); });
        log(QStringLiteral("TestDriver burst step ") + step + QStringLiteral(" at ") +
            QString::number(m_started.elapsed()) + QStringLiteral(" ms"));
        if (step == u"back" || step == u"forward") {
            if (TestDriver::navigateHistory) TestDriver::navigateHistory(step == u"forward");
        } else if (step == u"up") {
            if (CanvasModel* model = TestDriver::canvas ? TestDriver::canvas() : nullptr) model->goUp();
        } else if (step == u"palette-open") {
            Palette::shared().open();
        } else if (step == u"palette-close") {
            Palette::shared().close();
        }
    }

    void finish()
    {
        m_timer.stop();
        // The job holds the frames through a shared pointer and copies the folder and clock. It
        // captures nothing of this object, which may be gone before the files are written.
        auto frames = std::make_shared<std::vector<Frame>>(std::move(m_frames));
        const QString folder = m_folder;
        const QElapsedTimer started = m_started;
        QThreadPool::globalInstance()->start([frames, folder, started] {
            for (size_t i = 0; i < frames->size(); ++i) {
                const Frame& frame = (*frames)[i];
                // The eighth frame, taken at 0.2346 s, becomes s007-0234ms.png; the leading index
                // keeps names in grab order.
                const QString name = QString::asprintf("s%03d-%04dms.png", int(i), int(frame.time * 1000));
                frame.image.save(folder + u'/' + name, "PNG");
            }
            log(QStringLiteral("TestDriver burst ") + QString::number(frames->size()) + QStringLiteral(" in ") +
                QString::number(started.elapsed()) + QStringLiteral(" ms"));
        });
        // Deferred, because finish() is reached from a slot of this object's own timer.
        deleteLater();
    }

    double elapsedSeconds() const { return double(m_started.nsecsElapsed()) / 1e9; }

    // `time` is in seconds since the burst began.
    struct Frame {
        double time;
        QImage image;
    };
    QPointer<QWidget> m_window;
    int m_count;
    int m_attempts = 0;
    bool m_stepPending = false;
    QString m_folder;
    QElapsedTimer m_started;
    QTimer m_timer;
    std::vector<Frame> m_frames;
};

// The effects of a view as the names of the filters it is drawn through.
QStringList filterNames(const QWidget* view)
{
    // QGraphicsBlurEffect loses its first 9 and last 6 letters and comes out as "blur". A widget
    // holds at most one effect, so the list has one name or none.
    const QGraphicsEffect* effect = view->graphicsEffect();
    if (!effect) return {};
    QString name = QString::fromLatin1(effect->metaObject()->className());
    if (name.startsWith(u"QGraphics")) name = name.mid(9);
    if (name.endsWith(u"Effect")) name.chop(6);
    return {name.left(1).toLower() + name.mid(1)};
}

void dumpLayers(const QWidget* view, int depth)
{
    static const QRegularExpression effects(QStringLiteral("Glass|Backdrop|SDF|Material|Portal|Shadow"));
    const QString name = TestDriver::typeName(view).value_or(QString());
    const QStringList filters = filterNames(view);
    // A view is logged when it is wider than 200 and either its type name matches or it has an
    // effect. The recursion below goes on regardless, so a skipped view's children are still
    // looked at.
    if ((effects.match(name).hasMatch() || !filters.isEmpty()) && view->width() > 200)
        log(QStringLiteral("TestDriver layer ") + QString(depth, u' ') + name + u' ' + QString::number(view->width()) +
            u'x' + QString::number(view->height()) + QStringLiteral(" filters=") + TestDriver::listText(filters) +
            QStringLiteral(" opacity=") + TestDriver::decimal(TestDriver::opacityOf(view)));
    // Child widgets that are windows of their own are left out, as they are not drawn inside this
    // one.
    for (const QObject* child : view->children())
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && !widget->isWindow())
            dumpLayers(widget, depth + 1);
}

} // namespace

// False means that the verb is not handled here, which includes a `burst` with too few words; a
// missing main window still counts as handled.
bool TestDriver::runCaptureVerb(const Line& line)
{
    const QString& verb = line.words[0];
    if (verb == u"burst" && line.count() >= 3) {
        QWidget* window = mainWindow();
        if (!window) return true;
        bool whole = false;
        const int count = line.word(1).toInt(&whole);
        // A count that is not a number gives 30 frames, a negative one 0. With 0 frames a step
        // still runs, because grab() waits for it.
        new Burst(window, whole ? std::max(0, count) : 30, QDir(line.word(2)).absolutePath(), line.word(3));
        wait(0.3);
    } else if (verb == u"layers") {
        if (QWidget* window = mainWindow()) dumpLayers(window, 0);
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia
