#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// What smart search (the local embedding server and its model) shows and
// shares: its state for the palette's status line, where its files live,
// and whether the server may be started. `state` changes on the main thread.
class SmartStatus : public QObject {
    Q_OBJECT
public:
    enum class Kind { downloading, off, installing, ready, failed };
    struct State {
        Kind kind = Kind::off;
        double fraction = 0; // downloading only
        bool operator==(const State& other) const
        {
            return kind == other.kind && (kind != Kind::downloading || fraction == other.fraction);
        }
    };

    static SmartStatus& shared();
    const State& state() const { return m_state; }
    void setState(const State& state); // main thread; notifies only on a change
    // The palette's text, or none while smart search is off.
    std::optional<QString> statusLine() const;
    static std::optional<QString> statusLine(const State& state);

Q_SIGNALS:
    void stateChanged();

private:
    SmartStatus();
    State m_state;
};

// Sets the state on the main thread, from any thread.
void postSmartState(SmartStatus::State state);

// "Corbelia/models" in the user's data folder; built, not created.
QString modelsFolder();
// Creates the models folder, readable by this user alone.
bool makeModelsFolder();
QString modelFilePath();
QString serverBuildFolder();
QString serverProgramPath();
// The downloads set up for this machine, from the defaults; empty when none.
struct SmartDownload {
    QString url;
    QString sha256;
};
SmartDownload runtimeDownload();
SmartDownload modelDownload();
// Whether a server build for this machine is installed or set up to be
// fetched.
bool serverBuildRunsHere();
bool smartSearchInstalled();
bool embeddingServerAllowed();
bool embeddingServerBroken();
void recordServerStart(bool succeeded);
void forgiveFailedStarts();
// Once, when the index starts: stops the server at quit, forgives old
// failures, begins the download or sets the state. Main thread.
void setUpSmartSearch(std::function<void()> onArrival);

} // namespace corbelia
