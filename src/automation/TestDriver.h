#pragma once

#include "library/FileEdits.h"
#include "updates/Updates.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <sys/types.h>

class QJsonObject;
class QPainter;
class QRect;
class QRectF;
class QSizeF;
class QTimer;
class QWidget;

namespace corbelia {

class CanvasModel;
class Library;
struct Node;

// The notification that carries a line no verb of the driver took; its
// object is the line's words (a QStringList).
extern const QString testDriverVerbNotification;

// The automation harness: when CORBELIA_DRIVER names a command file, the
// running application reads one command per appended line and acts on
// itself, answering with "TestDriver " log lines. One per process; main
// thread only.
class TestDriver : public QObject {
    Q_OBJECT
public:
    // One command line split into its words.
    struct Line {
        QString raw;
        QStringList words;

        explicit Line(const QString& text);
        int count() const { return static_cast<int>(words.size()); }
        QString word(int i) const { return i < count() ? words[i] : QString(); }
        // Word i as a number; `fallback` when it is missing or not one.
        double number(int i, double fallback = 0) const;
        // Words from `from` on, joined with single spaces.
        QString rest(int from) const;
    };

    static TestDriver* shared() { return s_shared; }

    // Called once at launch: starts the driver when CORBELIA_DRIVER names a
    // command file that is safe to take commands from.
    static void startIfRequested();

    // Why the file at `path` may not drive the application (it must be a
    // regular file owned by this user that nobody else can write), or none.
    static std::optional<QString> refusal(const QString& path);
    static std::optional<QString> refusal(int fd);
    // Opens `path` with `flags` (never through a final symbolic link) and
    // checks the opened file as `refusal` does: the descriptor, or -1 with
    // the reason in `why`.
    static int openChecked(const QString& path, int flags, mode_t mode, QString& why);

    explicit TestDriver(const QString& file, QObject* parent = nullptr);
    ~TestDriver() override;

    // Creates the command file when missing, checks it and starts polling;
    // false (after logging why) when the file is refused.
    bool start();
    void poll();
    void run(const QString& line);
    // The line being run, as written: observers of the verb notification
    // that need its spaces read it here.
    const QString& runningLine() const { return m_runningLine; }
    void wait(double seconds);
    // Types the text into the window's text target at once, with no turn of
    // the event loop after it, so that a verb can hold the window still
    // while what the typing started still waits.
    void typeText(const QString& text);
    // The seconds the last waiting verb held the next line back by.
    double lastWait() const { return m_lastWait; }

    const QString& file() const { return m_file; }
    // Bytes of the command file taken so far: always up to a line feed.
    quint64 offset() const { return m_offset; }
    // Reading its command file: started, and not stopped by a refused read.
    bool polling() const;
    bool pressed() const { return m_pressed; }
    void setPressed(bool pressed) { m_pressed = pressed; }

    // The top-level widgets in the order their windows were made, as the
    // application lists them.
    static QList<QWidget*> windowsInOrder();
    // The window every window verb works on: the first visible top-level
    // widget wider than 400 pixels, or none.
    static QWidget* mainWindow();
    // A point in the main window's coordinates from two words (a word that is
    // not a number counts as 0); (0, 0) without a window.
    static QPointF point(const QString& x, const QString& y);
    // Posts one synthetic mouse event to the main window: `type` is left down
    // 1, left up 2, right down 3, right up 4, moved 5, left dragged 6.
    void postMouse(int type, int clicks, Qt::KeyboardModifiers flags, QPointF at);
    static std::optional<QString> typeName(const QObject* object);
    // The class name without its namespace ("PageTextView").
    static std::optional<QString> unqualifiedTypeName(const QObject* object);
    // Set by "caret": while on, the window is treated as the key window (the
    // page editors' carets, the canvas's commands), so that a background
    // run can work with a window that never becomes the active one. The
    // views read the switch from the window services below them.
    static void setActAsKey(bool on);

    // The lines a "drag" puts in front of the queue: sixteen moves from its
    // start to its end, an optional wait, and the release.
    static QStringList dragLines(const Line& line);
    // The text field that takes typed keys directly in a background run
    // (which never has the window system's focus): the window's focus widget
    // when it takes text and no menu, popup or modal sheet is up; else none.
    static QWidget* backgroundTextTarget(QWidget* window);
    // Posts a key event the way the window system would deliver it, so that
    // shortcuts see it first; `code` is the script's key code.
    void postKey(bool down, int code, Qt::KeyboardModifiers flags, const QString& text);
    // Delivers one continuous scroll of `dx`, `dy` pixels at `at` (window
    // points) in the phase of a gesture: 1 began, 2 changed, 4 ended.
    static void postScroll(QWidget* window, int phase, double dx, double dy, QPointF at, bool command);
    // The update phase as the "status" line shows it: the case's name, then
    // its values where it has any, `downloading(version: "2.0", fraction: 0.5)`.
    static QString phaseText(Updates::Phase phase, const QString& version, std::optional<double> fraction);
    // How long a "pan" waits, `elapsedMs` into its gesture, for its next
    // 120 Hz tick: the next slot of the gesture's clock, so that a tick that
    // came late is not made up by one fired at once.
    static int panWait(double elapsedMs);
    // The file a "shot" of `name` writes: absolute names as given, others in
    // the screenshot folder; ".png" once at the end either way.
    static QString shotPath(const QString& name);
    // The folder of screenshots: CORBELIA_SHOT_DIR, else "mac" beside the
    // command file.
    static QString shotFolder();
    // The cursor that shows over `widget` by the driver's names: "arrow",
    // "iBeam", "pointingHand", else "other".
    static QString cursorName(const QWidget* widget);
    // Logs which cursor shows at `at` (window points) and which widget is there.
    static void reportCursor(QPointF at, const QString& label);
    // Logs every later cursor change and every entry into a text field; once.
    static void installCursorTrace();

    // The window's canvas, which the application sets; none without a window.
    static inline std::function<CanvasModel*()> canvas;
    // A step back (false) or forward (true) in the window's navigation
    // history, which the application sets.
    static inline std::function<void(bool forward)> navigateHistory;
    // Whether the window can be moved by its background, first set to the
    // value given; the application sets it.
    static inline std::function<bool(std::optional<bool> set)> windowMovable;

    // One text per view: its class name, a space and its frame.
    static QStringList viewSummaries(const QList<QWidget*>& views);
    // The standard text of a list of texts: ["a", "b"].
    static QString listText(const QStringList& texts);
    // A number in its shortest form that still reads as one with a fraction
    // ("10.0", "12.5", "1e-05"); geometry as the probes write it, in such
    // numbers: "(x, y, width, height)", "(width, height)", "(x, y)".
    static QString decimal(double value);
    // How opaque a view is drawn: its opacity effect's, else a window's own.
    static double opacityOf(const QWidget* view);
    static QString rectText(const QRectF& rect);
    static QString sizeText(const QSizeF& size);
    static QString pointText(const QPointF& point);

    // Path texts as the absolute file paths the library's operations take
    // (a relative one is taken from the current folder).
    static QStringList fileURLs(const QStringList& paths);

    // The description of a failed save or read, as the error lines show it.
    static QString failureText(const FileEdits::SaveFailure& failure);

    // A found item as the search bench writes it: its id, title, parent
    // folder's title and kind; the id alone for an item the library lacks.
    static QJsonObject hitRecord(const QString& id, const Library& library);

    // Bodies of the verbs that continue after their line.
    static void toastUndone();
    // "edit-save": saves the file open in the viewer through its edit session.
    static void editSave(const Node& node);
    // "lib write": the library's own save of an edited file, with its version and undo step.
    static void libWrite(Library& library, const QString& id, const QByteArray& data);
    // "editcopy": replaces the file item's content with the bytes of `file`
    // through the same save.
    static void editCopy(const QString& id, const QString& file);
    // "lib tmpimage": adds a freshly drawn test picture into the folder of
    // word 2 ("top": the top level).
    static void tmpImage(const std::optional<QString>& folder);
    // Fills the test picture's whole rectangle in the system teal.
    static bool drawTestPicture(QPainter& painter, const QRect& rect);
    static void tmpImageAdded(const QStringList& ids, const QString& file);

private:
    // Logs each toast as it is shown, with its icon and action, so that a
    // test sees every one however soon it goes.
    void logToasts();
    bool runFrameVerb(const Line& line);
    bool runFileVerb(const Line& line);
    bool runLibVerb(const Line& line);
    bool runInputVerb(const Line& line);
    bool runKeyVerb(const Line& line);
    bool runScreenVerb(const Line& line);
    bool runGestureVerb(const Line& line);
    bool runWindowVerb(const Line& line);
    bool runCaptureVerb(const Line& line);
    bool runSearchVerb(const Line& line);
    bool runCloudVerb(const Line& line);
    bool runOnboardingVerb(const Line& line);
    bool runPasteboardVerb(const Line& line);
    void sendKey(bool down, int code, Qt::KeyboardModifiers flags, const QString& text, QWidget* target);
    QString status() const;
    void saveClipboard();
    void restoreClipboard();

    QString m_file;
    QString m_runningLine;
    quint64 m_offset = 0;
    QStringList m_queue;
    double m_busyUntil = 0; // monotonic seconds
    double m_lastWait = 0;
    QTimer* m_timer = nullptr;
    std::optional<QList<QHash<QString, QByteArray>>> m_savedPasteboard;
    bool m_pressed = false;

    static TestDriver* s_shared;
};

} // namespace corbelia
