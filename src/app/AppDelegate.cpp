#include "app/AppDelegate.h"

#include "app/KeyProbe.h"
#include "app/LocatePanel.h"
#include "app/QuitPageQuestion.h"
#include "app/Sheets.h"
#include "app/UndoMenuNames.h"
#include "app/UpdateWiring.h"
#include "app/WindowConfigurator.h"
#include "app/DriverDoVerbs.h"
#include "automation/TestDriver.h"
#include "interface/AppStyle.h"
#include "interface/CaretFit.h"
#include "coworker/Coworker.h"
#include "coworker/ScreenContext.h"
#include "coworker/runner/CoworkerRunner.h"
#include "coworker/Keychain.h"
#include "library/Importer.h"
#include "library/Housekeeping.h"
#include "library/DiskSync.h"
#include "library/Library.h"
#include "library/LinkSync.h"
#include "library/LibraryChoice.h"
#include "library/PictureStore.h"
#include "library/Provided.h"
#include "library/AppControl.h"
#include "library/UndoJournal.h"
#include "pages/document/OpenPages.h"
#include "pages/editor/PageSelectionContext.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/QuitDeadline.h"
#include "platform/RunFlags.h"
#include "updates/Updates.h"
#include "media/DocThumbRunner.h"
#include "viewers/FileEdit.h"
#include "viewers/screen/MemoryRelief.h"
#include "viewers/documents/PageStaticCell.h"
#include "viewers/screen/ViewerScreen.h"
#include "viewers/ViewerServices.h"
#include "websites/ContextShot.h"
#include "app/NavHistory.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

namespace corbelia {

namespace {

// The keychain as the web-capture client asks it for its key.
class WebCaptureKeychain final : public ServiceKeys {
public:
    bool available() override { return !Keychain::skipped(); }
    std::optional<QString> value(const QString& account) override { return Keychain::value(account); }
    bool save(const QString& text, const QString& account) override { return Keychain::save(text, account); }
};

} // namespace


namespace {

// The application as the library asks for it.
class LibraryApp final : public AppControl {
public:
    void requestTerminate() override { AppDelegate::shared().requestTerminate(); }
    std::optional<QString> locateItem(const LocateRequest& request) override { return LocatePanel::run(request); }
};

// Office and PDF thumbnails, drawn by the document drawer in a child of
// ours: a reader that fails on a file ends only the child.
class LibraryDocumentThumbnails final : public DocumentThumbnails {
public:
    std::optional<QImage> thumbnail(const QString& filePath) override
    {
        if (!DocThumbRunner::takes(filePath)) return std::nullopt;
        return DocThumbRunner::shared().draw(filePath).picture;
    }
};

// The pages being read, kept in the coworker's screen context.
class ScreenReading final : public ReadingRecord {
public:
    std::optional<int> recordedPage(const QString& id) override
    {
        const auto it = ScreenContext::shared().pageByItem.constFind(id);
        if (it == ScreenContext::shared().pageByItem.constEnd()) return std::nullopt;
        return *it;
    }
    void recordPage(const QString& id, int page) override { ScreenContext::shared().pageByItem.insert(id, page); }
};

// The window around the viewers.
class WindowForViewers final : public ViewerWindow {
public:
    bool navigateBack() override { return NavHistory::shared().back(); }
    void scheduleMemoryRelief() override { corbelia::scheduleMemoryRelief(); }
    bool sheetShown() override { return Sheets::shared().anyShown(); }
    bool overlayShown() override { return NavHistory::shared().isBlocked(); }
};

} // namespace

AppDelegate& AppDelegate::shared()
{
    static AppDelegate* delegate = new AppDelegate;
    return *delegate;
}

std::optional<int> AppDelegate::willFinishLaunching(const QStringList& arguments)
{
    // The light look and scroll indicators, whatever the desktop's theme.
    AppStyle::install();
    // Carets fitted in every window that becomes active; a click outside
    // the field being edited ends its editing.
    CaretFit::install();
    // Table cells that hold more than cell text are drawn by the documents' renderer.
    PageStaticCell::install();
    // Files embedded in pages show the viewer under the card's embed bar.
    ViewerScreen::installPageEmbeds();
    Defaults& defaults = Defaults::shared();
    const QVariant smoothing = defaults.value(QStringLiteral("AppleFontSmoothing"));
    bool isInt = false;
    const int value = smoothing.toInt(&isInt);
    if (!smoothing.isValid() || !isInt || value != 0) defaults.set(QStringLiteral("AppleFontSmoothing"), 0);

    static LibraryApp app;
    Provided<AppControl>::set(&app);
    static LibraryDocumentThumbnails documents;
    Provided<DocumentThumbnails>::set(&documents);
    FileEdit::replyToTermination = [](bool yes) { AppDelegate::shared().replyToTermination(yes); };
    FileEdit::cancelLibrarySwitch = [] { cancelLibrarySwitch(); };
    static ScreenReading reading;
    Provided<ReadingRecord>::set(&reading);
    static WindowForViewers window;
    Provided<ViewerWindow>::set(&window);
    PageSelectionContext::writer() = [](const std::optional<QString>& text) {
        ScreenContext::shared().selectedText = text;
    };
    // An export given on the command line is imported, and the launch ends.
    if (std::optional<Importer> importer = Importer::fromArguments(arguments, defaultLibraryRoot()))
        return importer->runAndReport();
    return std::nullopt;
}

void AppDelegate::didFinishLaunching()
{
    if (!isBackgroundRun())
        if (QWidget* main = WindowConfigurator::window()) {
            main->window()->raise();
            main->window()->activateWindow();
            // An alert that came up first (another copy holds the library)
            // stays above the window it belongs to.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->raise();
                modal->activateWindow();
            }
        }
    migrateExportedKey();
    // The web-capture service's key lives in the same keychain as the coworker's.
    static WebCaptureKeychain captureKeys;
    Provided<ServiceKeys>::set(&captureKeys);
    ContextShot::migrateKey();
    // The tool search may start the user's login shell: once, off the main
    // thread, so that later searches find the remembered answer; and after
    // the window's first frames, since starting a child stalls the whole
    // process while the child's copy of its memory map is made.
    QTimer::singleShot(1000, this, [] {
        QThreadPool::globalInstance()->start([] { (void)CoworkerRunner::findAgentBinary(); });
    });
    keyProbeInstall();
    TestDriver::startIfRequested();
    if (TestDriver::shared()) DriverDoVerbs::install();
    registerUpdateServices();
    Updates::shared().start();
    UndoMenuNames::shared().start();
}

AppDelegate::TerminateReply AppDelegate::shouldTerminate()
{
    QWidget* main = WindowConfigurator::window();
    QWidget* focus = main ? main->window()->focusWidget() : nullptr;
    if (qobject_cast<QLineEdit*>(focus)) {
        // Giving up the keyboard ends and commits the edit (a rename, say).
        focus->clearFocus();
        QTimer::singleShot(100, this, [this] {
            if (askBeforeQuitting() == TerminateReply::now) replyToTermination(true);
        });
        return TerminateReply::later;
    }
    return askBeforeQuitting();
}

AppDelegate::TerminateReply AppDelegate::askBeforeQuitting()
{
    // First the pages: a save that still fails at quit would lose what was
    // typed since, so the quit asks; then unsaved file edits.
    if (QuitPageQuestion::shared().needed()) {
        QuitPageQuestion::shared().ask([this](bool quit) {
            if (!quit)
                replyToTermination(false);
            else if (FileEdit::shouldTerminate() == FileEdit::TerminateReply::now)
                replyToTermination(true);
        });
        return TerminateReply::later;
    }
    return FileEdit::shouldTerminate() == FileEdit::TerminateReply::now ? TerminateReply::now
                                                                        : TerminateReply::later;
}

void AppDelegate::requestTerminate()
{
    if (m_pending || m_terminated) return;
    // A quit that hangs or loses work is found from here in the log.
    log(QStringLiteral("quit: asked to quit"));
    switch (shouldTerminate()) {
    case TerminateReply::now: finish(); break;
    case TerminateReply::cancel: cancelLibrarySwitch(); break;
    case TerminateReply::later: m_pending = true; break;
    }
}

void AppDelegate::replyToTermination(bool terminate)
{
    m_pending = false;
    if (terminate)
        finish();
    else
        cancelLibrarySwitch();
}

void AppDelegate::terminateNow()
{
    m_pending = false;
    finish();
}

void AppDelegate::finish()
{
    if (m_terminated) return;
    m_terminated = true;
    // Decided: from here the process is gone within the quit's bound even if
    // the main thread is held before it comes to the quit's steps.
    QuitDeadline::armAtRequest();
    Q_EMIT terminating();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void AppDelegate::willTerminate()
{
    // A quit that came another way than finish() (the event loop told to
    // end) is bounded as well.
    QuitDeadline::armAtRequest();
    // The watches end first: no watch thread outlives the application
    // object, and the quit's own writes start no sync that would never run.
    Library::shared().diskSync().stop();
    Library::shared().linkSync().stopWatching();
    if (Coworker::shared().running()) Coworker::shared().stop();
    // No outcome of a background write comes back from here on: what waits
    // is written at once, merged with what another writer stored meanwhile.
    OpenPages::shared().storeAllNow();
    OpenPages::shared().settleAll();
    UndoJournal::shared().flush();
    Library::shared().housekeeping().compactAtQuit();
    relaunchForLibrary();
}

} // namespace corbelia
