#include "sketch/FileSketch.h"

#include "interface/ShowInFiles.h"
#include "interface/Toasts.h"
#include "library/FileTask.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "platform/UndoManager.h"
#include "platform/PlatformWords.h"
#include "platform/MainThread.h"
#include "platform/MimeTypes.h"
#include "platform/PreviewKind.h"
#include "sketch/DrawnCopy.h"
#include "sketch/KeptRecords.h"
#include "sketch/SketchExport.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

namespace corbelia {

namespace {

bool changedSince(const QString& url, double base)
{
    return std::abs(FileEdits::modificationTime(url) - base) > FileEdits::sameTime;
}

} // namespace

bool FileSketch::canSaveIntoFile(const Node& node)
{
    if (node.kind != NodeKind::file) return false;
    const QString mime = mimeType(node.title, node.mime);
    if (mime == u"application/pdf") return true;
    return previewKind(node.title, node.mime) == PreviewKind::picture && SketchExport::pictureType(mime).has_value();
}

namespace {

// The file's bytes with the drawings written in: a PDF gains stamps, a
// picture is drawn on and encoded as `mime`. Throws SketchExport::Failure.
QByteArray renderDrawn(const Node& node, const QString& path, const QString& mime, const QList<SketchStroke>& strokes,
                       const QList<SketchNote>& notes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw SketchExport::Failure("Couldn’t read the file.");
    const QByteArray bytes = file.readAll();
    if (previewKind(node.title, node.mime) == PreviewKind::pdf) return SketchExport::pdf(bytes, strokes, notes);
    return SketchExport::drawIntoPicture(bytes, mime, strokes, notes);
}

} // namespace

void FileSketch::saveIntoFile(const Node& given, bool force)
{
    // What is being typed goes in as it will stay, without its last line breaks.
    finishTyping();
    if (!canSaveIntoFile(given) || m_save.kind == SaveState::Kind::saving || !m_hasAnnotations || !m_library) return;
    Library& library = *m_library;
    SaveJob job;
    job.node = library.node(given.id).value_or(given);
    job.url = library.url(job.node);
    if (job.url && !QFileInfo::exists(*job.url)) {
        failSave(this, job.node, missingFileMessage(*job.url));
        return;
    }
    if (!force && m_base && job.url && changedSince(*job.url, *m_base)) {
        setSave(SaveState::conflict());
        return;
    }
    setSave(SaveState::saving());
    job.base = m_base;
    job.force = force;
    job.mime = mimeType(job.node.title, job.node.mime);
    job.strokes = m_strokes;
    for (const SketchNote& note : std::as_const(m_notes))
        if (!note.isBlank()) job.notes.append(note);
    job.past = m_past;
    job.future = m_future;
    // A new write replaces the one that could be taken back.
    forgetFlattened(job.node.id);
    QPointer<FileSketch> self(this);
    QPointer<Library> within(&library);
    QThreadPool::globalInstance()->start([self, within, job] {
        std::optional<QByteArray> drawn;
        QString failure = QStringLiteral("Couldn’t read the file.");
        try {
            if (job.url) drawn = renderDrawn(job.node, *job.url, job.mime, job.strokes, job.notes);
        } catch (const SketchExport::Failure& error) {
            failure = QString::fromStdString(error.what());
        }
        onMain([self, within, job, drawn, failure] {
            if (!drawn) failSave(self, job.node, failure);
            else writeRendered(self, within, job, *drawn);
        });
    });
}

void FileSketch::failSave(const QPointer<FileSketch>& sketch, const Node& node, const QString& reason)
{
    // Said wherever the person is by now: the drawings stay beside the file.
    Toasts::shared().show(QStringLiteral("Couldn’t save the drawings into “") + node.title + QStringLiteral("”"), reason,
                          QStringLiteral("exclamationmark.circle"));
    if (sketch && sketch->shows(node.id)) sketch->setSave(SaveState::error(reason));
}

void FileSketch::writeRendered(const QPointer<FileSketch>& self, const QPointer<Library>& within, const SaveJob& job,
                               const QByteArray& drawn)
{
    const bool showsNode = self && self->shows(job.node.id);
    // Checked again: the file may have changed while the drawings rendered.
    if (!job.force && job.base && job.url && changedSince(*job.url, *job.base)) {
        if (showsNode) self->setSave(SaveState::conflict());
        return;
    }
    // The library was let go while the drawings rendered: the marks stay unwritten.
    if (!within) {
        if (showsNode) self->setSave(SaveState::idle());
        return;
    }
    within->saveFile(job.node.id, drawn, job.force ? std::nullopt : job.base,
                     [self, within, job](const std::optional<FileEdits::SaveFailure>& failure) {
                         if (!within) return;
                         if (!failure) {
                             afterWrite(self, *within, job);
                             return;
                         }
                         if (std::holds_alternative<FileEdits::ChangedElsewhere>(*failure)) {
                             if (self && self->shows(job.node.id)) self->setSave(SaveState::conflict());
                             return;
                         }
                         failSave(self, job.node, saveFailureSentence(*failure));
                     });
}

void FileSketch::afterWrite(const QPointer<FileSketch>& self, Library& library, const SaveJob& job)
{
    const QString id = job.node.id;
    const std::optional<Node> now = library.node(id);
    std::optional<QString> location = now ? library.url(*now) : std::nullopt;
    if (!location) location = job.url;
    forgetHistory(id);
    const std::optional<double> base =
        location ? std::optional<double>(FileEdits::modificationTime(*location)) : std::nullopt;
    // How to take the write back: the drawings and their steps as the save found them.
    rememberFlattened(Flattened{id, job.strokes, job.notes, job.past, job.future, base});
    QSet<QUuid> strokes;
    for (const SketchStroke& stroke : job.strokes) strokes.insert(stroke.id);
    QSet<QString> notes;
    for (const SketchNote& note : job.notes) notes.insert(note.id);
    // The sketch that began the save may show another file by now: the
    // marks leave whichever sketch shows this one, or its sketch file.
    FileSketch* shown = self && self->shows(id) ? self.data() : nullptr;
    for (const QPointer<FileSketch>& model : liveModels())
        if (!shown && model && model->shows(id)) shown = model;
    if (!shown) {
        releaseWrittenInStore(library, id, strokes, notes, base);
        return;
    }
    for (const QPointer<FileSketch>& model : liveModels())
        if (model && model->shows(id)) {
            model->m_base = base;
            model->m_inFile = std::pair(strokes, notes);
        }
    // The sketch file stops holding the written marks at once, so that a
    // quit before they leave the drawing cannot bring them back twice.
    shown->persist();
    QPointer<FileSketch> sketch(shown);
    shown->scheduleLetGo([sketch, id, strokes, notes] {
        if (sketch) sketch->releaseWritten(id, strokes, notes);
    });
}

void FileSketch::scheduleLetGo(std::function<void()> letGo)
{
    m_letGo = std::move(letGo);
    const int ticket = ++m_letGoTicket;
    QPointer<FileSketch> self(this);
    QTimer::singleShot(2000, this, [self, ticket] {
        if (self && self->m_letGoTicket == ticket) self->letGoSoon();
    });
}

void FileSketch::letGoSoon()
{
    if (!m_letGo) return;
    QPointer<FileSketch> self(this);
    QTimer::singleShot(100, this, [self] {
        if (!self || !self->m_letGo) return;
        const std::function<void()> letGo = std::move(self->m_letGo);
        self->m_letGo = nullptr;
        letGo();
    });
}

void FileSketch::releaseWritten(const QString& nodeID, const QSet<QUuid>& strokes, const QSet<QString>& notes)
{
    for (const QPointer<FileSketch>& model : liveModels())
        if (model && model->shows(nodeID)) model->m_inFile.reset();
    m_inFile.reset();
    if (!shows(nodeID)) return;
    // The marks now live in the file; any drawn since stay in the drawing.
    // The steps go: they hold the written marks, and taking the write back
    // goes through the file's own undo instead.
    QList<SketchStroke> keptStrokes;
    for (const SketchStroke& stroke : std::as_const(m_strokes))
        if (!strokes.contains(stroke.id)) keptStrokes.append(stroke);
    QList<SketchNote> keptNotes;
    for (const SketchNote& note : std::as_const(m_notes))
        if (!notes.contains(note.id)) keptNotes.append(note);
    if (keptStrokes.isEmpty() && keptNotes.isEmpty()) {
        reset();
    } else {
        m_past.clear();
        m_future.clear();
        m_strokes = keptStrokes;
        m_notes = keptNotes;
        if (m_editingNote && std::none_of(m_notes.cbegin(), m_notes.cend(),
                                          [&](const SketchNote& note) { return note.id == *m_editingNote; }))
            setEditingNote(std::nullopt);
        Q_EMIT historyChanged();
        changed(std::nullopt);
    }
    persist();
    setSave(SaveState::saved());
}

void FileSketch::setSave(const SaveState& state)
{
    if (m_save == state) return;
    m_save = state;
    Q_EMIT saveChanged();
}

std::optional<QString> FileSketch::statusText() const
{
    auto idle = [this]() -> std::optional<QString> {
        if (!m_hasAnnotations) return std::nullopt;
        if (m_unsaveable) return QStringLiteral("Can’t save into ") + *m_unsaveable;
        return QStringLiteral("Unsaved");
    };
    switch (m_save.kind) {
    case SaveState::Kind::saving:
        return QStringLiteral("Saving…");
    case SaveState::Kind::conflict:
    case SaveState::Kind::error:
        return QStringLiteral("Not saved");
    case SaveState::Kind::saved:
        if (!m_hasAnnotations) return QStringLiteral("Saved");
        return idle();
    case SaveState::Kind::idle:
        break;
    }
    return idle();
}

void FileSketch::useFileVersion(const Node& node)
{
    // Drawing goes on over the file's version: only the typing ends.
    finishTyping();
    commitNoteEdit();
    setEditingNote(std::nullopt);
    // A let-go of marks written earlier has nothing left to take out.
    m_letGo = nullptr;
    ++m_letGoTicket;
    dropFlattened();
    // One step: Undo brings the dropped drawings back.
    clearDrawing();
    setSave(SaveState::idle());
    const std::optional<QString> url =
        m_library ? m_library->url(m_library->node(node.id).value_or(node)) : std::nullopt;
    m_base = url ? std::optional<double>(FileEdits::modificationTime(*url)) : std::nullopt;
}

namespace {

KeptRecords<FileSketch::Flattened, FileSketch::flattenedKept>& flattened()
{
    static KeptRecords<FileSketch::Flattened, FileSketch::flattenedKept> records;
    return records;
}

} // namespace

void FileSketch::rememberFlattened(const Flattened& record)
{
    flattened().keep(record.id, record);
}

void FileSketch::dropFlattened()
{
    if (m_nodeID) forgetFlattened(*m_nodeID);
}

void FileSketch::forgetFlattened(const QString& id)
{
    flattened().forget(id);
}

bool FileSketch::undoSaveIntoFile()
{
    if (m_loading || !m_nodeID || !m_library) return false;
    Library& library = *m_library;
    const QString id = *m_nodeID;
    // A write of the file still running takes the request: nothing else happens.
    if (const std::shared_ptr<FileTask> task = library.fileEdits().pendingFileTask(id); task && !task->finished())
        return true;
    const Flattened* found = flattened().find(id);
    if (!found || !m_strokes.isEmpty() || !m_notes.isEmpty() || !found->version) return false;
    const std::optional<Node> node = library.node(id);
    const std::optional<QString> url = node ? library.url(*node) : std::nullopt;
    if (!url) return false;
    const Flattened record = *found;
    if (std::abs(FileEdits::modificationTime(*url) - *record.version) >= FileEdits::sameTime) {
        // Changed since the drawings went in: the save can no longer be taken back.
        dropFlattened();
        return false;
    }
    UndoManager& undo = library.undo();
    const QStringList edited = UndoJournal::shared().lastStepFileEdits();
    if (!undo.canUndo() || undo.undoActionName() != u"Edit File" || !edited.contains(id)) return false;
    undo.undo();
    dropFlattened();
    QPointer<FileSketch> self(this);
    QPointer<Library> within(&library);
    const QString path = *url;
    // The drawings come back once the file is its earlier self again.
    auto bringBack = [self, within, record, path](bool wrote) {
        if (!wrote || !within) return;
        const double modified = FileEdits::modificationTime(path);
        if (std::abs(modified - *record.version) <= FileEdits::sameTime) return;
        FileSketch* into = self && self->m_nodeID == record.id ? self.data() : nullptr;
        for (const QPointer<FileSketch>& model : liveModels())
            if (!into && model && model->m_nodeID == record.id) into = model;
        dropRedo(within->undo());
        if (into) into->restoreFlattened(record, modified);
        else writeBack(*within, record.id, record.strokes, record.notes, modified);
    };
    if (const std::shared_ptr<FileTask> task = library.fileEdits().pendingFileTask(id); task && !task->finished())
        task->then(bringBack);
    else bringBack(true);
    return true;
}

void FileSketch::dropRedo(UndoManager& undo)
{
    // Registering empties the redo list; undoing the no-op leaves the undo
    // list as it was.
    static const int target = 0;
    undo.registerUndo(&target, [] {});
    undo.undo();
    undo.removeAllActions(&target);
}

void FileSketch::restoreFlattened(const Flattened& record, double modified)
{
    m_base = modified;
    if (m_save.kind != SaveState::Kind::saving) setSave(SaveState::idle());
    if (m_strokes.isEmpty() && m_notes.isEmpty()) {
        m_strokes = record.strokes;
        m_notes = record.notes;
        m_future = record.future;
        // Restored drawings can be undone even without steps of their own.
        m_past = record.past.isEmpty() ? QList<Step>{Step{}} : record.past;
    } else {
        auto under = [&](Step& step) {
            step.strokes = record.strokes + step.strokes;
            step.notes = record.notes + step.notes;
        };
        Step now{m_strokes, m_notes};
        under(now);
        m_strokes = now.strokes;
        m_notes = now.notes;
        for (Step& step : m_past) under(step);
        for (Step& step : m_future) under(step);
    }
    Q_EMIT historyChanged();
    changed(std::nullopt);
}

void FileSketch::downloadWithDrawings(const Node& node)
{
    if (!m_hasAnnotations) return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const std::optional<QString> url = m_library ? m_library->url(node) : std::nullopt;
    if (folder.isEmpty() || !url) return;
    // A copy goes down as a PDF, a JPEG or else a PNG, whatever the
    // picture's own type: its name says which.
    const QString mime = mimeType(node.title, node.mime);
    const QString out = previewKind(node.title, node.mime) == PreviewKind::pdf ? QStringLiteral("application/pdf")
                        : mime == u"image/jpeg"                                ? mime
                                                                               : QStringLiteral("image/png");
    const QList<SketchStroke> strokes = m_strokes;
    QList<SketchNote> notes;
    for (const SketchNote& note : std::as_const(m_notes))
        if (!note.isBlank()) notes.append(note);
    const QString path = *url;
    QThreadPool::globalInstance()->start([folder, node, out, strokes, notes, path] {
        std::optional<QString> written;
        try {
            written = writeDrawnCopy(folder, node.title, out, renderDrawn(node, path, out, strokes, notes));
        } catch (const SketchExport::Failure&) {
        }
        onMain([written] {
            if (!written) {
                Toasts::shared().show(QStringLiteral("Couldn’t download with drawings. Try again."), std::nullopt,
                                      QStringLiteral("exclamationmark.circle"));
                return;
            }
            const QString target = *written;
            Toasts::shared().show(QStringLiteral("Downloaded “") + QFileInfo(target).fileName() + QStringLiteral("”"),
                                  std::nullopt, QStringLiteral("arrow.down.circle"),
                                  Toasts::Action{platformWords(QStringLiteral("Show in Finder")),
                                                 [target] { showInFiles({target}); }});
        });
    });
}

} // namespace corbelia
