#include "sketch/FileSketch.h"

#include "interface/Toasts.h"
#include "library/Library.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "sketch/KeptRecords.h"
#include "sketch/StrokeRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace corbelia {

namespace {

// Every table below belongs to the main thread; the queue's jobs touch only
// the copies they are handed.

// The jobs queued per node and not yet finished. Counted down on the queue
// itself, so that once the queue is empty the counts are exact.
struct PendingWrites {
    QMutex lock;
    QHash<QString, int> counts;
};

PendingWrites& pendingWrites()
{
    static PendingWrites pending;
    return pending;
}

bool writesPending(const QString& id)
{
    QMutexLocker locked(&pendingWrites().lock);
    return pendingWrites().counts.contains(id.toUpper());
}

KeptRecords<FileSketch::History, FileSketch::historiesKept>& keptHistories()
{
    static KeptRecords<FileSketch::History, FileSketch::historiesKept> kept;
    return kept;
}

SerialQueue& sketchQueue()
{
    // Left to the process, so that a late caller stays safe. Its worker
    // writes what is queued and ends when the application object goes: run
    // on, a write queued as a viewer closed at quit would count itself off
    // in the table above while the process destroys it.
    static SerialQueue* queue = [] {
        auto* made = new SerialQueue(QStringLiteral("corbelia.sketches"));
        qAddPostRoutine([] { sketchQueue().finish(); });
        return made;
    }();
    return *queue;
}

QString key(const QString& id)
{
    return id.toUpper();
}

bool sameNode(const std::optional<QString>& a, const QString& b)
{
    return a && a->compare(b, Qt::CaseInsensitive) == 0;
}

void reportWriteFailure(const QString& reason)
{
    Toasts::shared().show(QStringLiteral("Couldn’t store your drawings"), reason,
                          QStringLiteral("exclamationmark.triangle"));
}

// Counts the job for its node while it is queued, so that a load in the
// meantime reads behind it on the queue rather than a file about to change.
void enqueue(const QString& id, std::function<void()> job)
{
    {
        QMutexLocker locked(&pendingWrites().lock);
        ++pendingWrites().counts[key(id)];
    }
    sketchQueue().async([id, job = std::move(job)] {
        job();
        QMutexLocker locked(&pendingWrites().lock);
        auto found = pendingWrites().counts.find(key(id));
        if (found == pendingWrites().counts.end()) return;
        if (*found >= 2) --*found;
        else pendingWrites().counts.erase(found);
    });
}

// Writes the drawings atomically; a failure leaves the old file and says why.
void writeStored(const QString& path, const SketchFiles::Stored& stored)
{
    const std::optional<QByteArray> bytes = SketchFiles::encode(stored);
    if (!bytes) {
        onMain([] { reportWriteFailure(QStringLiteral("A stroke holds a number that can’t be stored.")); });
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (const int error = AtomicFile::write(path, *bytes); error != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        onMain([reason] { reportWriteFailure(reason); });
    }
}

bool blank(const QList<SketchStroke>& strokes, const QList<SketchNote>& notes)
{
    return strokes.isEmpty() && std::all_of(notes.cbegin(), notes.cend(), [](const SketchNote& n) { return n.isBlank(); });
}

QList<SketchNote> written(const QList<SketchNote>& notes)
{
    QList<SketchNote> out;
    for (const SketchNote& note : notes)
        if (!note.isBlank()) out.append(note);
    return out;
}

bool sameButIDs(const QList<SketchStroke>& a, const QList<SketchStroke>& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        SketchStroke left = a[i];
        left.id = b[i].id;
        if (!(left == b[i])) return false;
    }
    return true;
}

} // namespace

QList<QPointer<FileSketch>>& FileSketch::liveModels()
{
    static QList<QPointer<FileSketch>> live;
    return live;
}

FileSketch::Read FileSketch::readFile(const QString& path)
{
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, true};
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return {};
    Read read;
    read.stored = SketchFiles::decode(bytes);
    read.unreadable = !read.stored;
    return read;
}

std::optional<QString> FileSketch::sketchFile() const
{
    if (!m_nodeID || !m_library) return std::nullopt;
    return SketchFiles::fileFor(m_library->dataDir(), *m_nodeID);
}

void FileSketch::load(const Node& node)
{
    if (sameNode(m_nodeID, node.id)) return;
    if (m_nodeID) {
        finishTyping();
        commitNoteEdit();
        persist();
        keepHistory();
    }
    if (!liveModels().contains(QPointer<FileSketch>(this))) liveModels().append(QPointer<FileSketch>(this));
    static bool flushesAtQuit = false;
    if (!flushesAtQuit && QCoreApplication::instance()) {
        flushesAtQuit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { flushAll(); });
    }
    // Another file: its own steps, drawing mode and note, the same ink.
    m_nodeID = node.id;
    setActive(false);
    setTextTool(false);
    setPanel(Panel::tools);
    setEditingNote(std::nullopt);
    m_noteBefore.reset();
    m_inFile.reset();
    m_letGo = nullptr;
    m_keepUnread = false;
    setSave(SaveState::idle());
    m_past.clear();
    m_future.clear();
    const std::optional<QString> url = m_library ? m_library->url(node) : std::nullopt;
    m_base = url ? std::optional<double>(FileEdits::modificationTime(*url)) : std::nullopt;
    m_unsaveable.reset();
    if (canSketch(node) && !canSaveIntoFile(node)) {
        const QString extension = QFileInfo(node.title).suffix().toUpper();
        m_unsaveable = extension.isEmpty() ? QStringLiteral("this file") : extension;
    }
    const int ticket = ++m_reading;
    const std::optional<QString> path = sketchFile();
    const bool queued = writesPending(node.id);
    const qint64 size = queued || !path ? 0 : QFileInfo(*path).size();

    FileSketch* other = nullptr;
    for (const QPointer<FileSketch>& model : liveModels())
        if (model && model != this && sameNode(model->m_nodeID, node.id) && !model->m_loading) other = model;
    if (other) {
        // Two viewers of one node stay in step without reading the file.
        m_strokes = other->m_strokes;
        m_notes = other->m_notes;
        m_base = other->m_base;
        // Marks on their way out of the drawing stay out of its file here too.
        m_inFile = other->m_inFile;
        // A file the other could not read is its to keep, and this one's.
        m_keepUnread = other->m_keepUnread;
        m_loading = false;
        restoreHistory();
    } else if (path && (queued || size >= readInlineBelow)) {
        m_loading = true;
        m_strokes.clear();
        m_notes.clear();
        QPointer<FileSketch> self(this);
        const QString id = node.id, file = *path;
        sketchQueue().async([self, ticket, id, file] {
            const Read read = readFile(file);
            onMain([self, ticket, id, read] {
                if (self) self->takeBackgroundRead(ticket, id, read);
            });
        });
    } else {
        m_loading = false;
        const Read read = path && size > 0 ? readFile(*path) : Read{};
        m_keepUnread = read.unreadable;
        m_strokes = read.stored ? read.stored->strokes : QList<SketchStroke>{};
        m_notes = read.stored ? read.stored->notes : QList<SketchNote>{};
        if (read.stored) adoptBase(read.stored->base);
        restoreHistory();
    }
    Q_EMIT historyChanged();
    bump(std::nullopt);
}

void FileSketch::takeBackgroundRead(int ticket, const QString& nodeID, const Read& read)
{
    if (!m_loading || m_reading != ticket || !sameNode(m_nodeID, nodeID)) return;
    m_loading = false;
    m_keepUnread = read.unreadable;
    if (read.stored) adoptBase(read.stored->base);
    const bool drewMeanwhile = !m_strokes.isEmpty() || !m_notes.isEmpty();
    if (read.stored && (!read.stored->strokes.isEmpty() || !read.stored->notes.isEmpty())) {
        // The stored drawings go underneath what was drawn while they were
        // read, in every step too, so undo never loses them.
        auto under = [&](Step& step) {
            step.strokes = read.stored->strokes + step.strokes;
            step.notes = read.stored->notes + step.notes;
        };
        Step now{m_strokes, m_notes};
        under(now);
        m_strokes = now.strokes;
        m_notes = now.notes;
        for (Step& step : m_past) under(step);
        for (Step& step : m_future) under(step);
        if (drewMeanwhile) changed(std::nullopt);
    }
    restoreHistory();
    Q_EMIT historyChanged();
    bump(std::nullopt);
}

void FileSketch::adoptBase(const std::optional<double>& stored)
{
    if (stored && m_base && std::abs(*stored - *m_base) > FileEdits::sameTime) m_base = stored;
}

void FileSketch::close()
{
    finishTyping();
    commitNoteEdit();
    endTextEditing();
    persist();
    keepHistory();
    m_nodeID.reset();
    m_loading = false;
    setActive(false);
    liveModels().removeAll(QPointer<FileSketch>(this));
}

void FileSketch::persist()
{
    if (m_pending) m_pending->stop();
    if (!m_nodeID || m_loading) return;
    const std::optional<QString> path = sketchFile();
    if (!path) return;
    SketchFiles::Stored stored;
    stored.base = m_base;
    for (const SketchStroke& stroke : std::as_const(m_strokes))
        if (!m_inFile || !m_inFile->first.contains(stroke.id)) stored.strokes.append(stroke);
    for (const SketchNote& note : std::as_const(m_notes))
        if (!note.isBlank() && (!m_inFile || !m_inFile->second.contains(note.id))) stored.notes.append(note);
    const QString file = *path;
    if (!stored.strokes.isEmpty() || !stored.notes.isEmpty()) {
        enqueue(*m_nodeID, [file, stored] { writeStored(file, stored); });
        return;
    }
    // A file that could not be read is left as it was until the person draws.
    if (m_keepUnread) return;
    enqueue(*m_nodeID, [file] { QFile::remove(file); });
}

void FileSketch::flushAll()
{
    for (const QPointer<FileSketch>& model : QList<QPointer<FileSketch>>(liveModels()))
        if (model) model->persist();
    sketchQueue().sync([] {});
}

void FileSketch::writeBack(Library& library, const QString& id, const QList<SketchStroke>& strokes,
                           const QList<SketchNote>& notes, double modified)
{
    const std::optional<QString> path = SketchFiles::fileFor(library.dataDir(), id);
    if (!path) return;
    const QString file = *path;
    enqueue(id, [file, strokes, notes, modified] {
        const Read read = readFile(file);
        // What came to lie there meanwhile and cannot be read (another
        // version's drawings) is kept beside the drawings brought back.
        if (read.unreadable) {
            QString kept = file + QStringLiteral(".unread");
            for (int n = 2; QFileInfo::exists(kept) && n < 1000; ++n)
                kept = file + QStringLiteral(".unread-") + QString::number(n);
            if (QFileInfo::exists(kept) || !QFile::rename(file, kept)) return;
        }
        SketchFiles::Stored stored;
        stored.strokes = strokes + (read.stored ? read.stored->strokes : QList<SketchStroke>{});
        stored.notes = notes + (read.stored ? read.stored->notes : QList<SketchNote>{});
        stored.base = modified;
        writeStored(file, stored);
    });
}

void FileSketch::releaseWrittenInStore(Library& library, const QString& id, const QSet<QUuid>& strokes,
                                       const QSet<QString>& notes, std::optional<double> base)
{
    const std::optional<QString> path = SketchFiles::fileFor(library.dataDir(), id);
    if (!path) return;
    const QString file = *path;
    // Behind every store already queued for the node, so it sees the marks they wrote.
    enqueue(id, [file, strokes, notes, base] {
        const Read read = readFile(file);
        if (!read.stored) return;
        SketchFiles::Stored stored = *read.stored;
        stored.strokes.removeIf([&](const SketchStroke& stroke) { return strokes.contains(stroke.id); });
        stored.notes.removeIf([&](const SketchNote& note) { return notes.contains(note.id); });
        if (base) stored.base = base;
        if (stored.strokes.isEmpty() && stored.notes.isEmpty()) QFile::remove(file);
        else writeStored(file, stored);
    });
}

bool FileSketch::shows(const QString& id) const
{
    return sameNode(m_nodeID, id);
}

void FileSketch::keepHistory()
{
    if (!m_nodeID || m_loading) return;
    if (m_past.isEmpty() && m_future.isEmpty()) keptHistories().forget(*m_nodeID);
    else keptHistories().keep(*m_nodeID, History{m_past, m_future, Step{m_strokes, m_notes}});
}

void FileSketch::restoreHistory()
{
    if (!m_nodeID || !m_past.isEmpty() || !m_future.isEmpty()) return;
    const History* found = keptHistories().find(*m_nodeID);
    if (!found) return;
    // Only when the drawings just read are those the history ends on: a
    // sketch file changed meanwhile gets no stale steps.
    if (!sameButIDs(found->present.strokes, m_strokes) || written(found->present.notes) != m_notes) return;
    m_strokes = found->present.strokes;
    m_past = found->past;
    m_future = found->future;
}

void FileSketch::forgetHistory(const QString& id)
{
    keptHistories().forget(id);
}

std::optional<QSet<int>> FileSketch::touchedPages(const QList<SketchStroke>& s0, const QList<SketchNote>& n0,
                                                  const QList<SketchStroke>& s1, const QList<SketchNote>& n1)
{
    QSet<int> pages;
    QSet<QUuid> before, after;
    for (const SketchStroke& stroke : s0) before.insert(stroke.id);
    for (const SketchStroke& stroke : s1) after.insert(stroke.id);
    for (const SketchStroke& stroke : s0)
        if (!after.contains(stroke.id)) pages.insert(stroke.onPage());
    for (const SketchStroke& stroke : s1)
        if (!before.contains(stroke.id)) pages.insert(stroke.onPage());
    for (const SketchNote& note : n0)
        if (!n1.contains(note)) pages.insert(note.page);
    for (const SketchNote& note : n1)
        if (!n0.contains(note)) pages.insert(note.page);
    return pages;
}

void FileSketch::renewBase()
{
    if (m_hasAnnotations || m_loading || m_save.kind == SaveState::Kind::saving || !m_nodeID || !m_library) return;
    const std::optional<Node> node = m_library->node(*m_nodeID);
    const std::optional<QString> url = node ? m_library->url(*node) : std::nullopt;
    if (url) m_base = FileEdits::modificationTime(*url);
}

void FileSketch::bump(std::optional<QSet<int>> pages)
{
    m_hasAnnotations = !blank(m_strokes, m_notes);
    // Outlined in the background, so the pages can draw them without waiting.
    StrokeRenderer::warmPaths(m_strokes);
    m_changedPages = std::move(pages);
    ++m_revision;
    Q_EMIT revisionChanged();
}

void FileSketch::changed(std::optional<QSet<int>> pages)
{
    m_hasAnnotations = !blank(m_strokes, m_notes);
    StrokeRenderer::warmPaths(m_strokes);
    m_changedPages = std::move(pages);
    ++m_revision;
    if (m_nodeID) {
        if (!m_pending) {
            m_pending = new QTimer(this);
            m_pending->setSingleShot(true);
            m_pending->setInterval(storeDelayMs);
            connect(m_pending, &QTimer::timeout, this, &FileSketch::persist);
        }
        m_pending->start();
        mirrorOthers();
    }
    Q_EMIT revisionChanged();
}

void FileSketch::mirrorOthers()
{
    for (const QPointer<FileSketch>& model : QList<QPointer<FileSketch>>(liveModels())) {
        if (!model || model == this || !sameNode(model->m_nodeID, *m_nodeID)) continue;
        // This model's store covers the node.
        if (model->m_pending) model->m_pending->stop();
        model->m_loading = false;
        model->m_strokes = m_strokes;
        model->m_notes = m_notes;
        model->m_past = m_past;
        model->m_future = m_future;
        model->m_base = m_base;
        // Drawn here over a file that could not be read: that file is gone,
        // so an undo in the other viewer may delete what replaced it.
        model->m_keepUnread = m_keepUnread;
        if (m_save.kind == SaveState::Kind::idle || m_save.kind == SaveState::Kind::saved) model->setSave(m_save);
        if (model->m_editingNote && std::none_of(model->m_notes.cbegin(), model->m_notes.cend(), [&](const SketchNote& n) {
                return n.id == *model->m_editingNote;
            }))
            model->setEditingNote(std::nullopt);
        model->m_hasAnnotations = m_hasAnnotations;
        model->m_changedPages = m_changedPages;
        ++model->m_revision;
        Q_EMIT model->historyChanged();
        Q_EMIT model->revisionChanged();
    }
}

} // namespace corbelia
