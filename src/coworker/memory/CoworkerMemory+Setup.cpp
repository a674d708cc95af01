/*
 * Connects memory to the rest of the application. install sets the first fold and listens for
 * changes by the tool server, test verbs, keys and quitting; followCoworker calls it and then
 * watches the coworker, so that a finished turn or a closed panel leads to a fold. Each does its
 * work once, however often it is called. runVerb and dump serve the test driver.
 */
#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/runner/CoworkerRunner.h"
#include "interface/EventMonitor.h"
#include "library/Library.h"
#include "platform/DistributedNotifications.h"
#include "platform/Log.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QSaveFile>

namespace corbelia {

void CoworkerMemory::install()
{
    // A second pass would register the observers again and handle each signal twice.
    if (m_installed) return;
    m_installed = true;
    scheduleFold(30.0);
    // The tool server changed memory: reload a panel on screen, if the
    // signal speaks of this library.
    DistributedNotifications::shared().observe(
        QString::fromUtf8(MemoryStore::changedNotification), this, [this](const QString& root) {
            if (root != Library::shared().root()) return;
            // A hidden view needs no loading, since showView loads the notes when it opens.
            if (!m_viewShown) return;
            setEntries(store().load());
            if (driverRun()) log(QStringLiteral("memory: the panel shows %d notes"), int(m_entries.size()));
        });
    Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), this,
                                    [this](const QVariant& object) {
                                        const QStringList words = object.toStringList();
                                        // The words "mem", "edit", "2" reach runVerb as "edit",
                                        // "2"; "mem" alone is ignored.
                                        if (words.size() >= 2 && words.first() == u"mem") runVerb(words.mid(1));
                                    });
    m_keys = new EventMonitor(
        {QEvent::KeyPress}, [this](QEvent* event) { return handleKeyEvent(event); }, this);
    // The timer of a pending edit can't fire once the event loop has ended, so the last typing is
    // written here.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { commitEdit(); });
}

void CoworkerMemory::followCoworker()
{
    // The flag belongs to the whole process, not to one object: only the first call connects
    // anything.
    static bool following = false;
    if (following) return;
    following = true;
    // The coworker's layer is in the window from its start.
    install();
    Coworker& coworker = Coworker::shared();
    connect(&coworker, &Coworker::isOpenChanged, this, [this] {
        if (Coworker::shared().isOpen()) return;
        // The view goes with the panel, so the panel opens on the bar next time.
        if (m_viewShown) hideView();
        scheduleFold(4.0);
    });
    // The last known state, kept across signals to tell a run that ends from one that starts. It
    // begins with the state at connection, so a run already under way is counted when it finishes.
    auto wasRunning = std::make_shared<bool>(coworker.running());
    connect(&coworker, &Coworker::runningChanged, this, [this, wasRunning] {
        const bool running = Coworker::shared().running();
        if (*wasRunning && !running) noteTurnFinished();
        *wasRunning = running;
    });
}

// Unknown verbs, and "edit" without a valid index, do nothing.
void CoworkerMemory::runVerb(const QStringList& words)
{
    if (words.isEmpty()) return;
    const QString& verb = words.first();
    if (verb == u"open") {
        // Opened first, because showView looks at whether the panel is open to decide if a page
        // must give up the keyboard.
        if (!Coworker::shared().isOpen()) Coworker::shared().open();
        showView();
    } else if (verb == u"close") {
        hideView();
    } else if (verb == u"add") {
        newNote();
    } else if (verb == u"new") {
        Coworker::shared().newConversation();
    } else if (verb == u"fold") {
        fold();
    } else if (verb == u"edit" && words.size() > 1) {
        bool ok = false;
        const int index = words.at(1).toInt(&ok);
        // The index counts from 0 in the list as last loaded, so "edit 0" opens the first note.
        if (ok && index >= 0 && index < m_entries.size()) setEditing(m_entries.at(index).id);
    } else if (verb == u"dump") {
        dump(words.mid(1));
    }
}

// Writes out the memory block a prompt would get for the given words or, without words, for the
// questions of the current conversation.
void CoworkerMemory::dump(const QStringList& words)
{
    const QString folder = qEnvironmentVariableIsSet("CORBELIA_SHOT_DIR") ? qEnvironmentVariable("CORBELIA_SHOT_DIR")
                                                                          : CoworkerRunner::coworkerFolder();
    QStringList questions;
    if (!words.isEmpty()) {
        questions.append(words.join(u' '));
    } else {
        for (const CoworkerTurn& turn : Coworker::shared().thread().turns) questions.append(turn.question);
    }
    // The text goes to a temporary file that takes the final name on commit, so whoever waits for
    // the dump never reads half of it.
    QSaveFile file(QDir(folder).filePath(QStringLiteral("memory-dump.txt")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(promptBlock(questions).toUtf8());
    file.commit();
}

} // namespace corbelia
