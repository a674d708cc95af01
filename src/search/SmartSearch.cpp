/*
 * Decides whether the local embedding server may run and keeps the status that the palette shows
 * for it. The answer combines three things: a server build that is present or can be fetched, the
 * program and model files on disk, and a count of failed starts kept in the defaults.
 * recordServerStart changes that count, forgiveFailedStarts clears it after a quiet day, and
 * embeddingServerAllowed reads it. State changes reach the single SmartStatus on the main thread,
 * and postSmartState carries them there from other threads.
 */
#include "search/SmartSearch.h"

#include "search/Downloader.h"
#include "search/EmbeddingRuntime.h"

#include "library/SQLite.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corbelia {

namespace {

constexpr int failedStartsLimit = 3;
// In seconds, the unit in which recordServerStart stores the time of the last failure.
constexpr double forgivenAfter = 86400;
const QString failedStartsKey = QStringLiteral("smartSearchFailedStarts");
const QString everStartedKey = QStringLiteral("smartSearchEverStarted");
const QString lastFailureKey = QStringLiteral("smartSearchLastFailure");

int failedStarts()
{
    return Defaults::shared().value(failedStartsKey, 0).toInt();
}

} // namespace

SmartStatus::SmartStatus()
{
    // With nothing installed the state keeps its default, off, until setUpSmartSearch or the
    // download changes it.
    if (serverBuildRunsHere() && smartSearchInstalled())
        m_state.kind = failedStarts() < failedStartsLimit ? Kind::ready : Kind::failed;
}

SmartStatus& SmartStatus::shared()
{
    // Never deleted, so it stays valid for late callers while the program shuts down.
    static SmartStatus* made = new SmartStatus;
    return *made;
}

void SmartStatus::setState(const State& state)
{
    CORBELIA_ASSERT_MAIN();
    if (state == m_state) return;
    // Stored before the signal, so that a slot reading state() sees the new value.
    m_state = state;
    Q_EMIT stateChanged();
}

std::optional<QString> SmartStatus::statusLine() const
{
    return statusLine(m_state);
}

std::optional<QString> SmartStatus::statusLine(const State& state)
{
    switch (state.kind) {
    // Nothing installed and nothing coming: the palette says that search by
    // meaning cannot run, rather than showing no meaning results unexplained.
    case Kind::off: return QStringLiteral("Search by meaning isn’t available on this computer");
    case Kind::downloading:
        // The cast drops the decimals: a fraction of 0.427 shows 42%, and 100% appears only once
        // the fraction reaches 1.
        return QStringLiteral("Smart search: downloading ") + QString::number(qint64(state.fraction * 100)) + u'%';
    case Kind::installing: return QStringLiteral("Smart search: getting ready");
    case Kind::ready: return QStringLiteral("Smart search");
    case Kind::failed: return QStringLiteral("Smart search: off for now");
    }
    return std::nullopt;
}

void postSmartState(SmartStatus::State state)
{
    // The state is captured by value, since the caller's own may be gone when the main thread runs
    // this.
    onMain([state] { SmartStatus::shared().setState(state); });
}

QString modelsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corbelia/models");
}

bool makeModelsFolder()
{
    const QString folder = modelsFolder();
    if (!QDir().mkpath(folder)) return false;
    // Set on a folder that already existed too, as mkpath also succeeds then. The owner's execute
    // bit is what lets the user enter the folder.
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString modelFilePath()
{
    return modelsFolder() + QStringLiteral("/embeddinggemma-2-UD-Q4_K_XL.gguf");
}

QString serverBuildFolder()
{
    return modelsFolder() + QStringLiteral("/llama-b11552");
}

QString serverProgramPath()
{
    return serverBuildFolder() + QStringLiteral("/llama-server");
}

SmartDownload runtimeDownload()
{
    // The digest is lowered so that its spelling in the defaults doesn't matter.
    return {Defaults::shared().string(QStringLiteral("smartSearchRuntimeURL")),
            Defaults::shared().string(QStringLiteral("smartSearchRuntimeSHA256")).toLower()};
}

SmartDownload modelDownload()
{
    return {Defaults::shared().string(QStringLiteral("smartSearchModelURL")),
            Defaults::shared().string(QStringLiteral("smartSearchModelSHA256")).toLower()};
}

bool serverBuildRunsHere()
{
    if (QFileInfo(serverProgramPath()).isExecutable()) return true;
    const SmartDownload runtime = runtimeDownload();
    // Both values are needed: an address without a digest counts as no download.
    return !runtime.url.isEmpty() && !runtime.sha256.isEmpty();
}

bool smartSearchInstalled()
{
    const QFileInfo program(serverProgramPath());
    // A folder can be executable too, hence the isFile check.
    return QFileInfo::exists(modelFilePath()) && program.isFile() && program.isExecutable();
}

bool embeddingServerAllowed()
{
    return serverBuildRunsHere() && smartSearchInstalled() && failedStarts() < failedStartsLimit;
}

bool embeddingServerBroken()
{
    // Differs from merely not allowed: the server must have started at least once. One that never
    // did isn't broken, so forgiveFailedStarts leaves its count alone.
    return serverBuildRunsHere() && smartSearchInstalled() && failedStarts() >= failedStartsLimit &&
           Defaults::shared().boolean(everStartedKey);
}

void recordServerStart(bool succeeded)
{
    Defaults& defaults = Defaults::shared();
    if (succeeded) {
        defaults.set(failedStartsKey, 0);
        defaults.set(everStartedKey, true);
        return;
    }
    defaults.set(failedStartsKey, failedStarts() + 1);
    defaults.set(lastFailureKey, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // Checked after the new count is stored: with two failures on record, this one makes three,
    // the limit, and the state turns to failed.
    if (!embeddingServerAllowed()) postSmartState({SmartStatus::Kind::failed});
}

void forgiveFailedStarts()
{
    if (!embeddingServerBroken()) return;
    const double last = Defaults::shared().value(lastFailureKey, 0.0).toDouble();
    // A failure at second 1,000,000 is still held at 1,086,400 and forgiven from just after it.
    // With no recorded time, last is 0 and the count is cleared.
    if (double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - last > forgivenAfter)
        Defaults::shared().set(failedStartsKey, 0);
}

void setUpSmartSearch(std::function<void()> onArrival)
{
    CORBELIA_ASSERT_MAIN();
    // Connected before the early returns below, so a server started later in the session, after a
    // download, is stopped at quit as well.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { quitEmbeddingServer(); });
    if (!serverBuildRunsHere()) {
        SmartStatus::shared().setState({SmartStatus::Kind::off});
        return;
    }
    // Must come before the final setState, which reads the count this may clear.
    forgiveFailedStarts();
    if (!smartSearchInstalled()) {
        if (qEnvironmentVariableIsSet("CORBELIA_NO_SMART_DOWNLOAD")) return;
        // onArrival is handed on only here; when the files are already installed it is dropped
        // uncalled.
        Downloader::shared().begin(std::move(onArrival));
        return;
    }
    SmartStatus::shared().setState({embeddingServerAllowed() ? SmartStatus::Kind::ready : SmartStatus::Kind::failed});
}

} // namespace corbelia
