#include "app/CorbeliaApp.h"

#include "panes/ItemDetails.h"

#include "app/AppCommands.h"
#include "app/AppDelegate.h"
#include "app/KeyRouting.h"
#include "app/RootView.h"
#include "app/Sheets.h"
#include "automation/IconRenderer.h"
#include "app/LibraryAlerts.h"
#include "interface/Fonts.h"
#include "interface/FontsAhead.h"
#include "interface/InterfaceServices.h"
#include "coworker/tools/CoworkerMCP.h"
#include "coworker/tools/ToolSheets.h"
#include "pages/document/ExportMode.h"
#include "pages/editor/PreWrapBench.h"
#include "viewers/documents/DocThumbMode.h"
#include "viewers/documents/DocxDumpMode.h"
#include "viewers/media/MediaView.h"
#include "viewers/screen/MemoryRelief.h"
#include "media/ImageStore.h"
#include "library/Library.h"
#include "library/ReaderChildren.h"
#include "library/ReaderTrials.h"
#include "viewers/text/MarkdownMeasure.h"
#include "pages/document/PageServices.h"
#include "platform/Log.h"
#include "platform/Defaults.h"
#include "platform/QuitDeadline.h"
#include "platform/QuitSignals.h"
#include "search/IndexTextChild.h"
#include "search/Indexer.h"
#include "search/WorkspaceIndex.h"
#include "websites/AddressGate.h"
#include "websites/LinkCapture.h"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace corbelia {

namespace {

// The value-taking arguments of a mode that is not run, and the flags of
// the window, consume the argument after them.
std::optional<QStringList> valuesAfter(const QStringList& arguments, const QString& flag, int count)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || arguments.size() - at - 1 < count) return std::nullopt;
    return arguments.mid(at + 1, count);
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void writeOut(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

constexpr const char* noDisplay = "corbelia: the window needs a display (no X11 or Wayland display could be "
                                  "reached; set DISPLAY or WAYLAND_DISPLAY)\n";

// Qt reports a display it cannot reach with a plugin message and an abort;
// while the application object is made, that becomes the one line above and
// exit status 1. The platform's own warnings of that moment are held back.
QtMessageHandler& qtHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(noDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const bool platform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (!platform && qtHandler()) qtHandler()(type, context, message);
}

} // namespace

const std::vector<CorbeliaApp::Mode>& CorbeliaApp::modes()
{
    // The one-job modes in the order they are tried: the tool server, the
    // Word documents, the export, the layout benchmark, the thumbnails; each
    // joins the table when its subsystem lands.
    static const std::vector<Mode> table = {
        {QStringLiteral("--docx-write"), 4,
         QStringLiteral("--docx-write PAGE.json EARLIER.docx|- TITLE OUT.docx   write a page document as a Word file"),
         false, [](const QStringList& arguments) { return runDocxDump(arguments); }},
        {QStringLiteral("--docx-edit-dump"), 1,
         QStringLiteral("--docx-edit-dump FILE.docx     print the page document a Word file converts into"),
         false, [](const QStringList& arguments) { return runDocxDump(arguments); }},
        {QStringLiteral("--docx-dump"), 1,
         QStringLiteral("--docx-dump FILE               print a document's preview blocks, one per line"),
         false, [](const QStringList& arguments) { return runDocxDump(arguments); }},
        {QStringLiteral("--export"), 2,
         QStringLiteral("--export FILE html|md|words   print a page document as HTML, Markdown or its word count"),
         false, [](const QStringList& arguments) { return runExportMode(arguments); }},
        {QStringLiteral("--prewrap-bench"), 0,
         QStringLiteral("--prewrap-bench [--plain]     time the layout of a long paragraph and three keystrokes"),
         true, [](const QStringList& arguments) { return runPrewrapBench(arguments); }, {QStringLiteral("--plain")}},
        {QStringLiteral("--doc-thumb"), 2,
         QStringLiteral("--doc-thumb FILE OUT.jpg|.png  write the thumbnail of a PDF, Word, Excel or PowerPoint file"),
         true, [](const QStringList& arguments) { return runDocThumbMode(arguments); }},
        {QStringLiteral("--index-text"), 4,
         QStringLiteral("--index-text FILE MIME new|scan OUT  write the searchable text of a file as JSON"),
         false, [](const QStringList& arguments) { return IndexTextChild::runMode(arguments); }},
        {QStringLiteral("--index-text-batch"), 2,
         QStringLiteral("--index-text-batch JOBS OUT    append the searchable text of each file JOBS lists to OUT"),
         false, [](const QStringList& arguments) { return IndexTextChild::runBatchMode(arguments); }},
        {QStringLiteral("--sheet-text"), 2,
         QStringLiteral("--sheet-text FILE OUT            write a workbook's sheets as the coworker reads them"),
         false, [](const QStringList& arguments) { return ToolSheets::runMode(arguments); }},
        {QStringLiteral("--render-icon"), 1,
         QStringLiteral("--render-icon DIR              write the application icon set and its Contents.json"),
         true, [](const QStringList& arguments) { return renderIcons(arguments); }},
    };
    return table;
}

const QStringList& CorbeliaApp::windowFlags()
{
    static const QStringList flags = {
        QStringLiteral("--trash"),     QStringLiteral("--shortcuts"), QStringLiteral("--setup"),
        QStringLiteral("--coworker"),  QStringLiteral("--from-card"), QStringLiteral("--edit"),
        QStringLiteral("--plate"),     QStringLiteral("--help"),
    };
    return flags;
}

const QStringList& CorbeliaApp::valueFlags()
{
    static const QStringList flags = {QStringLiteral("--folder"), QStringLiteral("--file"), QStringLiteral("--page"),
                                      QStringLiteral("--find"),   QStringLiteral("--size"), QStringLiteral("--import"),
                                      QStringLiteral("--uploads")};
    return flags;
}

std::optional<QString> CorbeliaApp::flagValue(const QStringList& arguments, const QString& flag)
{
    if (const std::optional<QStringList> values = valuesAfter(arguments, flag, 1)) return values->constFirst();
    return std::nullopt;
}

std::optional<QString> CorbeliaApp::unknownOption(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (valueFlags().contains(arg)) {
            ++i;
            continue;
        }
        bool known = windowFlags().contains(arg);
        for (const Mode& mode : modes())
            if (mode.flag == arg || mode.options.contains(arg)) known = true;
        if (known) continue;
        if (arg.startsWith(QStringLiteral("--"))) return arg;
    }
    return std::nullopt;
}

QString CorbeliaApp::help()
{
    QString text = QStringLiteral("Usage: corbelia [options] [corbelia://item/ID]\n\n"
                                  "Opens the library (CORBELIA_LIBRARY, else the chosen one, else ~/Corbelia)\n"
                                  "and shows its window; with corbelia://item/ID, shows that item (a folder,\n"
                                  "page or file), or hands the link to the copy that has the library open.\n");
    text += QStringLiteral("\nOne-job modes (the first given runs, then the program exits):\n");
    text += QStringLiteral("  --mcp                          the coworker's tool server: MCP over standard input and\n"
                           "                                 output, on the library CORBELIA_LIBRARY names\n");
    for (const Mode& mode : modes()) text += QStringLiteral("  ") + mode.usage + u'\n';
    text += QStringLiteral("  --import FILE [--uploads DIR]  import an exported library into a new library\n");
    text += QStringLiteral("\nWindow options:\n"
                           "  --folder ID        show that folder\n"
                           "  --file ID          open that file in the viewer (--find TEXT, --from-card, --edit)\n"
                           "  --page ID          open that page (--find TEXT)\n"
                           "  --trash            show the trash\n"
                           "  --shortcuts        show the keyboard shortcuts\n"
                           "  --setup            start the first-run flow again\n"
                           "  --coworker         open the coworker panel\n"
                           "  --size WxH         the window's size\n"
                           "  --plate            no test-copy badge\n"
                           "  --help             this text\n");
    return text;
}

std::optional<int> CorbeliaApp::runCommandLineMode(const QStringList& arguments)
{
    for (const Mode& mode : modes())
        if (valuesAfter(arguments, mode.flag, mode.values))
            if (const std::optional<int> status = mode.run(arguments)) return status;
    return std::nullopt;
}

namespace {

// The web engine refuses to start as root unless its sandbox is off, and
// then ends the whole process the first time a viewer makes a web view; run
// as root, the web views go without it, and the log says so once.
void allowWebEngineAsRoot()
{
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    log(QStringLiteral("Running as root: web pages are shown without the web engine's sandbox, which cannot start as root"));
}

} // namespace

int CorbeliaApp::run(int argc, char** argv)
{
    // The coworker's tool server runs before anything of the window exists.
    if (const std::optional<int> status = CoworkerMCP::runIfRequested(argc, argv)) return *status;
    fixAllocatorThresholds();
    QCoreApplication::setApplicationVersion(QStringLiteral(CORBELIA_VERSION));
    QStringList early;
    for (int i = 0; i < argc; ++i) early.append(QString::fromLocal8Bit(argv[i]));
    if (early.contains(QStringLiteral("--help"))) {
        writeOut(stdout, help());
        return 0;
    }
    if (const auto unknown = unknownOption(early)) {
        writeOut(stderr, QStringLiteral("corbelia: unknown option ") + *unknown +
                             QStringLiteral("\nTry “corbelia --help” for the options.\n"));
        return 2;
    }
    bool modeWillRun = false;
    bool modeNeedsGui = false;
    for (const Mode& mode : modes())
        if (valuesAfter(early, mode.flag, mode.values)) {
            modeWillRun = true;
            modeNeedsGui = modeNeedsGui || mode.gui;
        }
    // A mode that only reads and prints needs no window system at all.
    if (modeWillRun && !modeNeedsGui) {
        QCoreApplication core(argc, argv);
        if (const std::optional<int> status = runCommandLineMode(QCoreApplication::arguments())) return *status;
    }
    // The import runs from the delegate's launch steps, with the application
    // object but no window.
    if (valuesAfter(early, QStringLiteral("--import"), 1)) modeWillRun = true;
    // A one-job mode needs no display; without one it draws offscreen.
    if (modeWillRun && !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");

    // A window on the usual platforms needs their display; a chosen platform
    // (offscreen, vnc, ...) is left to Qt.
    if (!modeWillRun && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland")) {
            std::fputs(noDisplay, stderr);
            return 1;
        }
    }
    // What the program takes from its environment is set now, before its
    // first thread: threads read the environment (fontconfig's among them),
    // and a read beside a change can crash.
    allowWebEngineAsRoot();
    MediaView::chooseBackend();
    // The web views reach the web through the capture gate: the window's,
    // and those an import or any later step starts once threads run, when
    // the flags naming the gate's port could no longer be set.
    AddressGate::prepare();
    // The web engine, loaded by its module the first time a page shows,
    // draws through contexts shared with the window's, which can only be
    // asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qtHandler() = qInstallMessageHandler(startupMessage);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler());
    // Fontconfig reads its configuration while the launch's first steps run,
    // before any text is measured. Not before the application object is
    // made: the thread reads the environment, which that and the steps
    // before it change (a launcher's startup id, the web engine's sandbox),
    // and a read beside a change can crash.
    FontsAhead::readConfiguration();
    QApplication::setApplicationName(QStringLiteral("corbelia"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corbelia"));
    QApplication::setOrganizationName(QStringLiteral("Corbelia"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Unless a one-job mode runs, the window opens the library as it shows:
    // its rows are read meanwhile, while the fonts and the window build.
    if (!modeWillRun) Library::shared().readAhead();
    // Files of outside formats are read in children of this program.
    ReaderChildren::setOwnProgram(QCoreApplication::applicationFilePath());
    AppDelegate& delegate = AppDelegate::shared();
    registerBundledFonts();
    const FontsAhead fontList;
    warmFonts();
    WorkspaceIndex::registerWithLibrary();
    Indexer::registerWithLibrary();
    InterfaceServices::registerWithLibrary();
    InterfaceServices::setAlert(showLibraryAlert);
    PageServices::registerWithLibrary();
    MarkdownMeasure::registerWithPages();
    Sheets::registerWithPages();
    LinkCapture::registerWithLibrary();
    ItemDetails::registerWithViewers();

    if (modeWillRun) FontsAhead::waitForConfiguration();
    if (std::optional<int> status = runCommandLineMode(QApplication::arguments())) return *status;
    // Before the library's background readers start: a file that ended the
    // last run while it was read is not read again on its own.
    ReaderTrials::takeLeftovers();
    // A quit that has to end the process cuts reads short: they are no crash.
    QuitDeadline::atEnd(&ReaderTrials::forgetOwn);
    // Before any web view: the captures' pages reach the web through the
    // gate, whose port the environment named before the first thread.
    AddressGate::guardWebEngine();
    if (std::optional<int> status = delegate.willFinishLaunching(QApplication::arguments())) return *status;

    KeyRouting::install();
    FontsAhead::waitForConfiguration();
    RootView window;
    QMenuBar bar(&window);
    AppCommands::install(&bar, &window);
    window.show();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.willTerminate(); });
    QuitSignals::install([&delegate] { delegate.terminateNow(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.didFinishLaunching(); });
    const int status = QApplication::exec();
    // Every quit step has written what must be kept. A thumbnail or a text
    // read still under way (a hostile file can take a reader half a minute)
    // does not hold the process past the grace; until then it may finish
    // with the fonts and screens it draws with still there.
    Defaults::shared().sync();
    ReaderTrials::forgetOwn();
    QuitDeadline::arm();
    ImageStore::shared().stopWork();
    return status;
}

} // namespace corbelia
