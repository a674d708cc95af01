/*
 * Brings the window to life the first time it is shown: opens the library, connects the services
 * that need it, installs the key monitors and listeners, and then acts on the command line. The
 * order matters, since the launch arguments look up items in the opened library and use what was
 * wired before them. A library that fails to open does not stop the rest, except when a link is
 * handed to the copy that holds it.
 */
#include "app/RootView.h"

#include "app/AppDelegate.h"
#include "app/CorbeliaApp.h"
#include "app/ItemLinks.h"
#include "app/KeyRouting.h"
#include "app/LibraryAlerts.h"
#include "app/PageMenuWiring.h"
#include "app/Sheets.h"
#include "app/WindowActions.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "coworker/panel/CoworkerPanel.h"
#include "pages/editor/PageReveal.h"
#include "library/Library.h"
#include "library/SearchIndexing.h"
#include "onboarding/Onboarding.h"
#include "pages/document/LinkDialog.h"
#include "pages/document/PageServices.h"
#include "pages/editor/PageWarmUp.h"
#include "panes/Panes.h"
#include "platform/DistributedNotifications.h"
#include "palette/Palette.h"
#include "viewers/FileEdit.h"
#include "viewers/Viewer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace corbelia {

void RootView::startUp()
{
    // showEvent calls this each time the window is shown; the static flag lets the work run once
    // in the process.
    static bool started = false;
    if (started) return;
    started = true;

    // Asked before open is called, while the library is still untouched, and kept for showIfNeeded
    // further down. A library that is already open counts as not new.
    const bool isNew = !m_library.db() && Onboarding::libraryIsNew(m_library);
    if (!m_library.db()) m_library.open();
    // Started with a link while another copy holds the library: that copy
    // opens it, and this one gives way without an alert.
    const std::optional<QString> link = ItemLinks::fromArguments(QCoreApplication::arguments());
    // The conditions run left to right, so the link is handed over only when the library did not
    // open and its holder is known. If handOver returns false, start-up goes on and the problem is
    // reported below.
    if (!m_library.db() && link && m_library.heldBy() && ItemLinks::handOver(*m_library.heldBy(), *link)) {
        showOtherCopy(*m_library.heldBy());
        // Queued, so that the show event this runs in finishes before the quit begins.
        QTimer::singleShot(0, this, [] { AppDelegate::shared().requestTerminate(); });
        return;
    }
    if (!m_library.db()) QTimer::singleShot(0, this, [] { reportLibraryProblems(); });
    PageServices::useLibrary(m_library);
    wirePageMenu();
    {
        // Fonts, glyphs and layout get warm before the first page opens.
        QPointer<RootView> view(this);
        // The warm-up runs later and may outlive the view, so it holds a guarded pointer and
        // reports no open page once the view is gone.
        PageWarmUp warm;
        warm.pageOpen = [view] { return view && view->m_model->openPage().has_value(); };
        warm.after = [] { warmCoworkerPanel(); };
        schedulePageWarmUp(std::move(warm));
    }
    LinkDialog::shared().isMainWindowEvent = [](const QKeyEvent* event) { return KeyRouting::isMainWindowEvent(event); };
    Onboarding::shared().showIfNeeded(isNew, m_library);
    m_palette.installKeyMonitor();
    Panes::shared().installPaneShortcut();
    m_coworker.startObserving();
    QPointer<RootView> self(this);
    DistributedNotifications::shared().observe(QStringLiteral("app.corbelia.library-changed"), this,
                                               [self](const QString& object) {
                                                   if (!self) return;
                                                   // An empty object becomes nullopt, which
                                                   // libraryChanged takes as meant for this library; a
                                                   // named root is first compared with the library's
                                                   // own.
                                                   std::optional<QString> root;
                                                   if (!object.isEmpty()) root = object;
                                                   self->libraryChanged(root);
                                               });
    listenForShowRequests();
    ItemLinks::listen(this, [self](const QUrl& url) {
        if (self) self->openItemURL(url);
    });
    // Indexing waits three seconds after start-up. Either indexer may be absent by then, so both
    // are looked up when the timer fires.
    QTimer::singleShot(3000, this, [] {
        if (SearchIndexing* index = SearchIndexing::current()) index->schedule();
        if (TextIndexer* indexer = TextIndexer::current()) indexer->schedule();
    });
    applyLaunchArguments(QCoreApplication::arguments());
}

void RootView::applyLaunchArguments(const QStringList& args)
{
    // Read first because both --file and --page search for it.
    const std::optional<QString> find = CorbeliaApp::flagValue(args, QStringLiteral("--find"));
    if (const auto folder = CorbeliaApp::flagValue(args, QStringLiteral("--folder"))) m_model->show(*folder);
    if (const auto file = CorbeliaApp::flagValue(args, QStringLiteral("--file")))
        if (const auto node = m_library.node(*file)) {
            m_viewer.open(*node, std::nullopt, find, std::nullopt, !args.contains(QStringLiteral("--from-card")),
                          true);
            if (args.contains(QStringLiteral("--edit")))
                QTimer::singleShot(1200, this, [] { FileEdit::shared().beginEditing(); });
        }
    if (args.contains(QStringLiteral("--trash"))) m_model->setShowTrash(true);
    if (args.contains(QStringLiteral("--shortcuts"))) m_sheets.showShortcuts();
    if (args.contains(QStringLiteral("--setup"))) Onboarding::shared().start();
    // Strict parsing makes a malformed link invalid instead of letting Qt repair it.
    if (const auto link = ItemLinks::fromArguments(args)) openItemURL(QUrl(*link, QUrl::StrictMode));
    if (args.contains(QStringLiteral("--coworker"))) QTimer::singleShot(500, this, [] { Coworker::shared().open(); });
    if (const auto page = CorbeliaApp::flagValue(args, QStringLiteral("--page"))) {
        const auto node = m_library.node(*page);
        // An unknown page id ends the whole function, so a new argument handled below this block
        // would be skipped.
        if (!node) return;
        // The parent folder is shown before the page opens over it. With both --folder and --page
        // given, the page's parent is the folder that stays.
        m_model->show(node->parentID);
        m_model->setOpenPage(*node);
        if (find) requestReveal(node->id, *find);
    }
}

} // namespace corbelia
