#pragma once

#include "onboarding/MacScan.h"

#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace corbelia {

class Library;
struct Node;

// The first-run flow: its steps, the person's answers kept in the library's
// settings, the one job it runs at a time, and whether it shows by itself
// for a new library. It has no view; the window's sheet observes it and the
// window fills in `Host` with what the flow needs of it. Main thread only.
class Onboarding : public QObject {
    Q_OBJECT
public:
    enum class Step { profile, use, start, looking, review, adding, coworker, finishing };
    enum class Use { work, school, personal };

    // What the window does for the flow.
    struct Host {
        std::function<void()> showSheet;
        std::function<void()> closeSheet;
        std::function<void()> closeCoworker;
        // The camera of the canvas shown, or none when there is no canvas.
        std::function<std::optional<QPointF>()> canvasCamera;
        // Closes the viewer and shows the space's top level with its cards
        // made again.
        std::function<void()> showTopLevel;
        // Opens `page` as the palette opens an item.
        std::function<void(const Node& page)> openPage;
        std::function<void(const QString& event, const QVariantMap& properties)> track;
        // Asks for folders to look through; empty when none were chosen.
        std::function<QStringList()> pickFolders;
    };

    static Onboarding& shared();

    static bool libraryIsNew(const Library& library);
    // For a new library not yet onboarded, shows the flow 0.6 s later while
    // the library is still empty.
    void showIfNeeded(bool isNew, Library& library);
    void setHost(Host host) { m_host = std::move(host); }
    void useLibrary(Library* library) { m_library = library; }

    static QString stepName(Step step);
    static std::optional<Step> stepNamed(const QString& name);
    static QString useName(Use use);
    static std::optional<Use> useNamed(const QString& text);
    // The first word of the account's full name, else "".
    static QString defaultName();
    static QString trimmed(const QString& name);

    // The flow's operations.
    void start();
    void next();
    void back();
    void go(Step step);
    void pickFolders();
    void lookThrough(const QStringList& folders);
    void stopLooking();
    void startAdding();
    // The review's ticks: a skipped folder leaves out its whole subtree.
    void setSkipped(const QString& folderID, bool skipped);
    const QSet<QString>& skipped() const { return m_skipped; }
    QList<MacScan::Proposal::Folder> ticked(const QList<MacScan::Proposal::Folder>& folders) const;
    static int fileCount(const QList<MacScan::Proposal::Folder>& folders);
    int filesToAdd() const;
    // The ticked top-level folders that go into folders the library already
    // has: their files, subfolders included, and their names in order.
    struct IntoExisting {
        int files = 0;
        QStringList names;
        bool operator==(const IntoExisting&) const = default;
    };
    IntoExisting intoExisting() const;
    // The top-level ancestor of an item; none when it is missing or the
    // chain runs past 512 items.
    std::optional<QString> topLevelID(const QString& id) const;
    void finish();
    void close();
    void cancelWork();

    bool canContinue() const;
    std::optional<QString> stepProblem() const;

    // The coworker's connection: whether `claude` is found where the runner
    // looks for it, signed in on its own or given the API key kept in the
    // keychain (Onboarding+Connection.cpp).
    bool claudeInstalled() const { return m_claudeInstalled; }
    // None while a check that does not keep the last answer runs.
    std::optional<bool> claudeSignedIn() const { return m_claudeSignedIn; }
    bool keySaved() const { return m_keySaved; }
    bool keyAsked() const { return m_keyAsked; }
    void setKeyAsked(bool asked);
    const QString& keyDraft() const { return m_keyDraft; }
    void setKeyDraft(const QString& draft);
    const std::optional<QString>& keyProblem() const { return m_keyProblem; }
    bool chordTried() const { return m_chordTried; }
    bool connected() const { return m_claudeInstalled && (m_keySaved || m_claudeSignedIn == true); }
    void refreshConnection(bool keepSignIn);
    void saveKey();
    void forgetKey();
    // Both Ctrl keys pressed while the flow is up: acknowledged once on the
    // coworker step.
    void noteChordTried();
    // Whether the tool's settings file at `path` says it is signed in.
    static bool signedIn(const QString& settingsPath);
    // Whether a key, already trimmed, looks like an Anthropic API key.
    static bool keyAccepted(const QString& key);
    static QString keyPrefix() { return QStringLiteral("sk-ant-"); }
    static QString keyHint();
    // In this platform's words, as shown and announced.
    static QString keySaveFailure();

    // Fields the pages read and write.
    Step step() const { return m_step; }
    bool forward() const { return m_forward; }
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    std::optional<Use> use() const { return m_use; }
    void setUse(std::optional<Use> use);
    int choice() const { return m_choice; }
    void setChoice(int choice);
    const std::optional<QString>& nudge() const { return m_nudge; }
    const QStringList& roots() const { return m_roots; }
    int looked() const { return m_looked; }
    const std::optional<MacScan::Proposal>& proposal() const { return m_proposal; }
    bool applying() const { return m_addingJob.has_value(); }
    // Bumped each time a job is cancelled; a job that sees it move stops.
    int cancels() const { return m_cancels; }

Q_SIGNALS:
    void stepChanged();
    void changed();

private:
    Onboarding() = default;
    void startIfStillEmpty(const QString& key);
    void applyStep(Step step);
    void setLooked(int count);
    void track(const QString& event, const QVariantMap& properties = {}) const;
    // Runs `then` after `ms` unless a job was cancelled meanwhile.
    void after(int ms, std::function<void()> then);
    void setKeyProblem(const std::optional<QString>& problem);
    void resetConnection();

    Host m_host;
    Library* m_library = nullptr;
    Step m_step = Step::profile;
    bool m_forward = true;
    // Set by finish() until the next start: its step change may wait a turn
    // for the sheet to take up the new direction.
    bool m_finishing = false;
    QString m_name;
    std::optional<Use> m_use;
    int m_choice = 0;
    QStringList m_newFolders;
    std::optional<QString> m_nudge;
    QStringList m_roots;
    int m_looked = 0;
    std::optional<MacScan::Proposal> m_proposal;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QSet<QString> m_skipped;
    // The adding job that holds `applying`, and the job whose
    // BringingIn::apply is under way, stopped or not: a stopped run still
    // finishing its last batch may overlap the next job.
    std::optional<int> m_addingJob;
    std::optional<int> m_bringing;
    int m_cancels = 0;
    bool m_claudeInstalled = false;
    std::optional<bool> m_claudeSignedIn;
    bool m_keySaved = false;
    bool m_keyAsked = false;
    QString m_keyDraft;
    std::optional<QString> m_keyProblem;
    bool m_chordTried = false;
};

} // namespace corbelia
