#include "onboarding/Onboarding.h"

#include "interface/Announcer.h"
#include "interface/Motion.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/ToolServer.h"
#include "onboarding/BringingIn.h"
#include "onboarding/WelcomePage.h"
#include "platform/Defaults.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QCoreApplication>
#include <QThreadPool>
#include <pwd.h>
#include <unistd.h>

namespace corbelia {

namespace {

const QString nameKey = QStringLiteral("profile.name");
const QString useKey = QStringLiteral("profile.use");

const QStringList stepNames = {
    QStringLiteral("profile"), QStringLiteral("use"),    QStringLiteral("start"),    QStringLiteral("looking"),
    QStringLiteral("review"),  QStringLiteral("adding"), QStringLiteral("coworker"), QStringLiteral("finishing"),
};
const QStringList useNames = {QStringLiteral("work"), QStringLiteral("school"), QStringLiteral("personal")};

} // namespace

Onboarding& Onboarding::shared()
{
    static Onboarding* onboarding = new Onboarding;
    return *onboarding;
}

QString Onboarding::stepName(Step step)
{
    return stepNames[static_cast<int>(step)];
}

std::optional<Onboarding::Step> Onboarding::stepNamed(const QString& name)
{
    const qsizetype at = stepNames.indexOf(name);
    if (at < 0) return std::nullopt;
    return static_cast<Step>(at);
}

QString Onboarding::useName(Use use)
{
    return useNames[static_cast<int>(use)];
}

std::optional<Onboarding::Use> Onboarding::useNamed(const QString& text)
{
    const qsizetype at = useNames.indexOf(text);
    if (at < 0) return std::nullopt;
    return static_cast<Use>(at);
}

QString Onboarding::trimmed(const QString& name)
{
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && (name[from] == u' ' || name[from] == u'\t')) ++from;
    while (to > from && (name[to - 1] == u' ' || name[to - 1] == u'\t')) --to;
    return name.mid(from, to - from);
}

QString Onboarding::defaultName()
{
    // The account's full name is the first comma-separated field of the
    // passwd entry's comment; the rest is room numbers and telephones.
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) return {};
    const QString full = QString::fromUtf8(entry->pw_gecos).section(u',', 0, 0);
    const QStringList words = full.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

bool Onboarding::libraryIsNew(const Library& library)
{
    if (isToolServer()) return false;
    if (library.hasDatabase()) return false;
    const QDir root(library.root());
    if (!root.exists()) return true;
    if (!root.isReadable()) return false;
    for (const QString& name : root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!name.startsWith(u'.')) return false;
    return true;
}

void Onboarding::showIfNeeded(bool isNew, Library& library)
{
    m_library = &library;
    const QString key = QStringLiteral("onboarded.") + library.root();
    if (!isNew || Defaults::shared().boolean(key, false)) return;
    QTimer::singleShot(600, this, [this, key] { startIfStillEmpty(key); });
}

void Onboarding::startIfStillEmpty(const QString& key)
{
    if (!m_library || !m_library->db()) return;
    for (const Node& node : m_library->nodes())
        if (!node.deletedAt) return;
    Defaults::shared().set(key, true);
    start();
}

void Onboarding::start()
{
    cancelWork();
    if (m_host.closeCoworker) m_host.closeCoworker();
    m_addingJob.reset();
    m_step = Step::profile;
    m_forward = true;
    m_finishing = false;
    const std::optional<QString> stored = m_library ? LibrarySettings::setting(*m_library, nameKey) : std::nullopt;
    m_name = stored ? *stored : defaultName();
    const std::optional<QString> use = m_library ? LibrarySettings::setting(*m_library, useKey) : std::nullopt;
    m_use = use ? useNamed(*use) : std::nullopt;
    m_choice = 0;
    m_newFolders.clear();
    m_roots.clear();
    m_nudge.reset();
    m_looked = 0;
    m_proposal.reset();
    m_skipped.clear();
    resetConnection();
    Q_EMIT stepChanged();
    Q_EMIT changed();
    // Up before the keychain is read: the read runs the event loop, and what
    // waited in it (a folder shown, told to a reader) would come from under
    // a sheet that is not there yet.
    if (m_host.showSheet) m_host.showSheet();
    refreshConnection(false);
    track(QStringLiteral("onboarding_started"));
}

bool Onboarding::canContinue() const
{
    switch (m_step) {
    case Step::profile: return !trimmed(m_name).isEmpty();
    case Step::use: return m_use.has_value();
    case Step::review: return !m_proposal || m_proposal->folders.isEmpty() || filesToAdd() > 0;
    case Step::start:
    case Step::coworker: return true;
    case Step::looking:
    case Step::adding:
    case Step::finishing: return false;
    }
    return false;
}

std::optional<QString> Onboarding::stepProblem() const
{
    switch (m_step) {
    case Step::profile: return QStringLiteral("Type what we should call you to continue.");
    case Step::use: return QStringLiteral("Pick one to continue.");
    case Step::review: return QStringLiteral("Tick at least one folder to add.");
    default: return std::nullopt;
    }
}

void Onboarding::next()
{
    if (!canContinue()) {
        if (const std::optional<QString> problem = stepProblem()) {
            if (problem != m_nudge) {
                m_nudge = problem;
                Q_EMIT changed();
            }
            // Said again on every press: the person pressed for a reason.
            Announcer::announce(*problem);
        }
        return;
    }
    switch (m_step) {
    case Step::profile:
        if (m_library) LibrarySettings::setSetting(*m_library, nameKey, trimmed(m_name));
        go(Step::use);
        break;
    case Step::use:
        if (m_library) LibrarySettings::setSetting(*m_library, useKey, useName(*m_use));
        go(Step::start);
        break;
    case Step::start:
        if (m_choice == 0)
            pickFolders();
        else
            go(Step::coworker);
        break;
    case Step::review:
        if (!m_proposal || m_proposal->folders.isEmpty())
            go(Step::coworker);
        else
            startAdding();
        break;
    case Step::coworker: finish(); break;
    default: break;
    }
}

void Onboarding::back()
{
    switch (m_step) {
    case Step::use: go(Step::profile); break;
    case Step::start: go(Step::use); break;
    case Step::review:
    case Step::coworker: go(Step::start); break;
    default: break;
    }
}

void Onboarding::go(Step step)
{
    if (step == m_step) return;
    const bool forward = static_cast<int>(m_step) < static_cast<int>(step);
    if (forward == m_forward) {
        applyStep(step);
        return;
    }
    // The sheet takes up the new direction before the page changes.
    m_forward = forward;
    Q_EMIT changed();
    QPointer<Onboarding> self(this);
    QTimer::singleShot(0, this, [self, step] {
        if (self) self->applyStep(step);
    });
}

void Onboarding::applyStep(Step step)
{
    m_nudge.reset();
    m_step = step;
    Q_EMIT stepChanged();
    Q_EMIT changed();
    track(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), stepName(step)}});
}

void Onboarding::setName(const QString& name)
{
    if (name == m_name) return;
    m_name = name;
    Q_EMIT changed();
}

void Onboarding::setUse(std::optional<Use> use)
{
    if (use == m_use) return;
    m_use = use;
    Q_EMIT changed();
}

void Onboarding::setChoice(int choice)
{
    if (choice == m_choice) return;
    m_choice = choice;
    Q_EMIT changed();
}

void Onboarding::finish()
{
    // A second call while the step change still waits for its turn (after
    // a change of direction) would count the finish and the step twice.
    if (m_step == Step::finishing || m_finishing) return;
    m_finishing = true;
    track(QStringLiteral("onboarding_finished"),
          {{QStringLiteral("folders_added"), static_cast<int>(m_newFolders.size())},
           {QStringLiteral("use"), m_use ? useName(*m_use) : QStringLiteral("none")}});
    go(Step::finishing);
    cancelWork();
    after(static_cast<int>(700 * slowMotion()), [this] {
        std::optional<Node> page;
        if (m_library) {
            const std::optional<QPointF> camera = m_host.canvasCamera ? m_host.canvasCamera() : std::nullopt;
            page = makeHelloPage(*m_library, m_name, m_use, camera);
        }
        if (!m_host.canvasCamera || !m_host.canvasCamera()) {
            close();
            return;
        }
        // The person lands on the top level whether or not a page came of it.
        if (m_host.showTopLevel) m_host.showTopLevel();
        if (page && m_host.openPage) m_host.openPage(*page);
        after(250, [this] { close(); });
    });
}

void Onboarding::close()
{
    if (m_step != Step::finishing && !m_finishing)
        track(QStringLiteral("onboarding_closed"), {{QStringLiteral("step"), stepName(m_step)}});
    cancelWork();
    if (m_host.closeSheet) m_host.closeSheet();
}

void Onboarding::cancelWork()
{
    ++m_cancels;
    // A cancelled bringing-in stops before its next batch and clears the
    // flag then; one still waiting to start clears it now. Left set, the
    // flag would keep every later review from adding anything.
    if (m_addingJob && m_bringing != m_addingJob) m_addingJob.reset();
    if (m_stop) m_stop->store(true);
    m_stop.reset();
}

void Onboarding::pickFolders()
{
    const QStringList folders = m_host.pickFolders ? m_host.pickFolders() : QStringList();
    if (!folders.isEmpty()) lookThrough(folders);
}

void Onboarding::lookThrough(const QStringList& folders)
{
    if (folders.isEmpty()) return;
    m_roots = folders;
    m_looked = 0;
    go(Step::looking);
    cancelWork();
    const int job = m_cancels;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    const MacScan::Snapshot snapshot = m_library ? MacScan::snapshot(*m_library) : MacScan::Snapshot();
    QPointer<Onboarding> self(this);
    // The walk runs off the main thread on its own copy of the library's
    // items; counts and the result come back on the main thread's queue.
    QThreadPool::globalInstance()->start([self, folders, snapshot, stop, job] {
        const auto onMain = [self](std::function<void()> body) {
            QMetaObject::invokeMethod(qApp, [self, body = std::move(body)] {
                if (self) body();
            });
        };
        const MacScan::Proposal proposal = MacScan::lookThrough(folders, snapshot, *stop, [&](int count) {
            onMain([self, stop, count] {
                if (!stop->load()) self->setLooked(count);
            });
        });
        onMain([self, stop, job, proposal] {
            if (stop->load() || self->m_cancels != job) return;
            self->setLooked(proposal.looked);
            self->m_proposal = proposal;
            self->m_skipped.clear();
            self->m_stop.reset();
            self->go(Step::review);
        });
    });
}

void Onboarding::setLooked(int count)
{
    m_looked = count;
    Q_EMIT changed();
}

void Onboarding::setSkipped(const QString& folderID, bool skipped)
{
    if (skipped == m_skipped.contains(folderID)) return;
    if (skipped)
        m_skipped.insert(folderID);
    else
        m_skipped.remove(folderID);
    Q_EMIT changed();
}

QList<MacScan::Proposal::Folder> Onboarding::ticked(const QList<MacScan::Proposal::Folder>& folders) const
{
    QList<MacScan::Proposal::Folder> out;
    for (MacScan::Proposal::Folder folder : folders) {
        if (m_skipped.contains(folder.id)) continue;
        folder.subfolders = ticked(folder.subfolders);
        out.append(folder);
    }
    return out;
}

int Onboarding::fileCount(const QList<MacScan::Proposal::Folder>& folders)
{
    int count = 0;
    for (const MacScan::Proposal::Folder& folder : folders)
        count += static_cast<int>(folder.files.size()) + fileCount(folder.subfolders);
    return count;
}

int Onboarding::filesToAdd() const
{
    return m_proposal ? fileCount(ticked(m_proposal->folders)) : 0;
}

Onboarding::IntoExisting Onboarding::intoExisting() const
{
    IntoExisting out;
    if (!m_proposal) return out;
    for (const MacScan::Proposal::Folder& folder : ticked(m_proposal->folders)) {
        if (!folder.into) continue;
        out.files += fileCount({folder});
        out.names.append(folder.name);
    }
    return out;
}

std::optional<QString> Onboarding::topLevelID(const QString& id) const
{
    if (!m_library) return std::nullopt;
    QString at = id;
    for (int i = 0; i < 512; ++i) {
        const std::optional<Node> node = m_library->node(at);
        if (!node) return std::nullopt;
        if (!node->parentID) return at;
        at = *node->parentID;
    }
    return std::nullopt;
}

void Onboarding::startAdding()
{
    if (applying() || m_step != Step::review || !m_proposal || !m_library) return;
    MacScan::Proposal proposal = *m_proposal;
    proposal.folders = ticked(m_proposal->folders);
    go(Step::adding);
    cancelWork();
    // Taken after the cancel, which lets go of the flag of any job before.
    const int job = m_cancels;
    m_addingJob = job;
    QSet<QString> before;
    for (const Node& node : m_library->children(std::nullopt)) before.insert(node.id);
    after(static_cast<int>(400 * slowMotion()), [this, job, proposal, before] {
        QPointer<Onboarding> self(this);
        m_bringing = job;
        BringingIn::apply(
            *m_library, proposal,
            [self, job, proposal, before](int) {
                if (!self) return;
                // A stopped run that ends after the next job began leaves
                // that job its flags.
                if (self->m_bringing == job) self->m_bringing.reset();
                if (self->m_addingJob == job) self->m_addingJob.reset();
                if (self->m_cancels != job) return;
                for (const Node& node : self->m_library->children(std::nullopt))
                    if (!before.contains(node.id) && !self->m_newFolders.contains(node.id))
                        self->m_newFolders.append(node.id);
                for (const MacScan::Proposal::Folder& folder : proposal.folders) {
                    if (!folder.into) continue;
                    const std::optional<QString> top = self->topLevelID(*folder.into);
                    if (top && !self->m_newFolders.contains(*top)) self->m_newFolders.append(*top);
                }
                self->go(Step::coworker);
            },
            [self, job] { return !self || self->m_cancels != job; });
    });
}

void Onboarding::stopLooking()
{
    cancelWork();
    go(Step::start);
}

void Onboarding::after(int ms, std::function<void()> then)
{
    const int job = m_cancels;
    QPointer<Onboarding> self(this);
    QTimer::singleShot(ms, this, [self, job, then = std::move(then)] {
        if (self && self->m_cancels == job) then();
    });
}

void Onboarding::track(const QString& event, const QVariantMap& properties) const
{
    if (m_host.track) m_host.track(event, properties);
}

} // namespace corbelia
