/*
 * Builds the contact address with its facts as query items and hands it to the shell to open.
 * openFeedback() records the event and calls currentURL(), which works out the sign-in fact on a
 * one-thread pool, returns to the main thread, reads window, library and channel there, and passes
 * the finished address on. The window's state and the opening of an address come from the Host set
 * through setHost(); without one, the view fact is "none" and nothing is opened.
 */
#include "updates/Feedback.h"

#include "coworker/runner/CoworkerRunner.h"
#include "coworker/Keychain.h"
#include "library/Library.h"
#include "platform/MainThread.h"
#include "updates/Analytics.h"
#include "updates/BuildSettings.h"
#include "updates/SystemFacts.h"
#include "updates/Updates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrlQuery>

namespace corbelia::Feedback {

namespace {

// No lock guards this; the readers run on the main thread, so setHost() must be called there too.
Host& host()
{
    static Host held;
    return held;
}

// One look-up at a time, so that addresses asked for one after another
// arrive in that order.
QThreadPool& signInLookups()
{
    // Never deleted: a QThreadPool destructor waits for its running work, which would hold up the
    // exit.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

} // namespace

void setHost(Host held)
{
    host() = std::move(held);
}

QUrl contactURL()
{
    static const QUrl url(BuildSettings::websiteAddress() + QStringLiteral("/contact"));
    return url;
}

QString viewFact(const Screen& screen)
{
    // The viewer wins over the canvas state: with both set, only the open file is told.
    if (screen.viewerNode) {
        const Node& node = *screen.viewerNode;
        const QString name = node.path ? QFileInfo(*node.path).fileName() : node.title;
        // suffix() takes what follows the last dot: "Plan.PDF" gives "file-pdf", "a.tar.gz" gives
        // "file-gz", and "README" gives "file-other".
        const QString extension = QFileInfo(name).suffix().toLower();
        return QStringLiteral("file-") + (extension.isEmpty() ? QStringLiteral("other") : extension);
    }
    if (!screen.hasCanvas) return QStringLiteral("none");
    if (screen.page) return QStringLiteral("page");
    if (screen.website) return QStringLiteral("website");
    if (screen.trash) return QStringLiteral("trash");
    return screen.folder ? QStringLiteral("canvas-folder") : QStringLiteral("canvas-top");
}

QString smartFact(const SmartStatus::State& state)
{
    switch (state.kind) {
    case SmartStatus::Kind::ready: return QStringLiteral("on");
    case SmartStatus::Kind::off: return QStringLiteral("off");
    case SmartStatus::Kind::downloading:
    case SmartStatus::Kind::installing: return QStringLiteral("getting-ready");
    case SmartStatus::Kind::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("off");
}

bool claudeCodeSignedIn()
{
    QFile file(QDir::homePath() + QStringLiteral("/.claude.json"));
    // A missing or unreadable file counts as signed out, as does one that is not a JSON object;
    // only the key's presence matters, not its value.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() && document.object().contains(QLatin1String("oauthAccount"));
}

QString aiSignInFact()
{
    // First match wins, so the search for the tool, which may start a shell, runs only without a
    // key and a login.
    if (Keychain::value(Keychain::apiKeyName)) return QStringLiteral("key");
    if (claudeCodeSignedIn()) return QStringLiteral("claude-code");
    if (CoworkerRunner::findAgentBinary()) return QStringLiteral("claude-code-signed-out");
    return QStringLiteral("none");
}

QList<Fact> feedbackFacts(const QString& ai, const QHash<QString, Node>& nodes, const QString& databasePath,
                          const Screen& screen, const QString& smart, bool early)
{
    const SystemFacts::Bundle bundle = SystemFacts::mainBundle();
    const SystemFacts::OSVersion os = SystemFacts::osVersion();
    qint64 items = 0, files = 0, linked = 0, pages = 0;
    for (const Node& node : nodes) {
        // Deleted nodes count nowhere. A live file with an absolute path adds to three counts:
        // items, files and linked.
        if (node.deletedAt) continue;
        ++items;
        if (node.kind == NodeKind::file) ++files;
        if (node.kind == NodeKind::page) ++pages;
        if (node.path && node.path->startsWith(u'/')) ++linked;
    }
    QList<Fact> facts;
    const auto add = [&facts](const char* name, const QString& value) { facts.append({QLatin1String(name), value}); };
    add("from", QStringLiteral("app"));
    add("v", bundle.shortVersion.value_or(QStringLiteral("?")));
    add("b", bundle.build.value_or(QStringLiteral("?")));
    if (early) add("ch", QStringLiteral("working-title"));
    add("os", QStringLiteral("%1.%2.%3").arg(os.major).arg(os.minor).arg(os.patch));
    // "mac", "chip", "db", "mem" and "up" are left out when unknown, while "v", "b" and "lang" are
    // sent as "?".
    if (const std::optional<QString> model = SystemFacts::machineModel()) add("mac", *model);
    if (const std::optional<QString> chip = SystemFacts::processorName()) add("chip", *chip);
    add("ram", QString::number(SystemFacts::memoryGiB()));
    add("items", QString::number(items));
    add("files", QString::number(files));
    add("linked", QString::number(linked));
    add("pages", QString::number(pages));
    // The shift gives whole MiB, rounded down: 5767168 bytes (5.5 MiB) send 5.
    if (const QFileInfo database(databasePath); !databasePath.isEmpty() && database.exists())
        add("db", QString::number(database.size() >> 20));
    add("ai", ai);
    add("smart", smart);
    add("view", viewFact(screen));
    if (const std::optional<qint64> memory = SystemFacts::footprintMiB()) add("mem", QString::number(*memory));
    if (const std::optional<qint64> up = SystemFacts::minutesUp()) add("up", QString::number(*up));
    add("lang", SystemFacts::preferredLanguage().value_or(QStringLiteral("?")));
    return facts;
}

QUrl feedbackURL(const QList<Fact>& facts)
{
    QUrl url = contactURL();
    QUrlQuery query;
    for (const Fact& fact : facts) query.addQueryItem(fact.first, fact.second);
    url.setQuery(query);
    // If the facts make the address invalid, the bare contact page still opens.
    return url.isValid() ? url : contactURL();
}

void currentURL(std::function<void(const QUrl&)> done)
{
    // Finding the coworker's tool may start the login shell: off the main
    // thread, then back to it for the rest.
    signInLookups().start([done = std::move(done)] {
        const QString ai = aiSignInFact();
        onMain([ai, done] {
            // Read after the look-up, so these facts show the state at delivery, not at the
            // request.
            const Host& shell = host();
            const Screen screen = shell.screen ? shell.screen() : Screen{};
            Library& library = Library::shared();
            done(feedbackURL(feedbackFacts(ai, library.nodes(), library.databasePath(), screen,
                                           smartFact(SmartStatus::shared().state()), Updates::shared().channel())));
        });
    });
}

} // namespace corbelia::Feedback

namespace corbelia {

void openFeedback()
{
    CORBELIA_ASSERT_MAIN();
    Analytics::shared().track(QStringLiteral("feedback_opened"));
    Feedback::currentURL([](const QUrl& url) {
        if (Feedback::host().openURL) Feedback::host().openURL(url);
    });
}

} // namespace corbelia
