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
#include "sketch/KeptRecords.h"
#include "sketch/SketchExport.h"

#include <QCoreApplication>
#include <QDir>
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
    if (!canSaveIntoFile(given) || m_save.kind == SaveState::Kind::saving || !m_hasAnnotations || !m_library) return;
    Library& library = *m_library;
    const Node node = library.node(given.id).value_or(given);
    const std::optional<QString> url = library.url(node);
    if (url && !QFileInfo::exists(*url)) {
        setSave(SaveState::error(missingFileMessage(*url)));
        return;
    }
    if (!force && m_base && url && changedSince(*url, *m_base)) {
        setSave(SaveState::conflict());
        return;
    }
    setSave(SaveState::saving());
    QList<SketchNote> notes;
    QSet<QString> noteIDs;
    for (const SketchNote& note : std::as_const(m_notes))
        if (!note.isBlank()) {
            notes.append(note);
            noteIDs.insert(note.id);
        }
    QSet<QUuid> strokeIDs;
    for (const SketchStroke& stroke : std::as_const(m_strokes)) strokeIDs.insert(stroke.id);
    const QString mime = mimeType(node.title, node.mime);
    const std::optional<double> base = m_base;
    QPointer<FileSketch> self(this);
    QThreadPool::globalInstance()->start([self, node, url, base, force, mime, strokes = m_strokes, notes, strokeIDs,
                                          noteIDs] {
        std::optional<QByteArray> drawn;
        QString failure = QStringLiteral("Couldn’t read the file.");
        try {
            if (url) drawn = renderDrawn(node, *url, mime, strokes, notes);
        } catch (const SketchExport::Failure& error) {
            failure = QString::fromStdString(error.what());
        }
        onMain([self, node, url, base, force, drawn, failure, strokeIDs, noteIDs] {
            if (!self) return;
            if (!drawn) {
                if (self->m_nodeID == node.id) self->setSave(SaveState::error(failure));
                return;
            }
            self->saveRendered(node, url, base, force, *drawn, strokeIDs, noteIDs);
        });
    });
}

void FileSketch::saveRendered(const Node& node, const std::optional<QString>& url, std::optional<double> base,
                              bool force, const QByteArray& drawn, const QSet<QUuid>& strokes,
                              const QSet<QString>& notes)
{
    // Checked again: the file may have changed while the drawings rendered.
    if (!force && base && url && changedSince(*url, *base)) {
        if (m_nodeID == node.id) setSave(SaveState::conflict());
        return;
    }
    // The library was let go while the drawings rendered: the marks stay unwritten.
    if (!m_library) {
        if (m_nodeID == node.id) setSave(SaveState::idle());
        return;
    }
    QPointer<FileSketch> self(this);
    m_library->saveFile(node.id, drawn, force ? std::nullopt : base,
                        [self, node, url, strokes, notes](const std::optional<FileEdits::SaveFailure>& failure) {
                            if (!self || !self->m_library) return;
                            if (failure) {
                                if (self->m_nodeID != node.id) return;
                                self->setSave(std::holds_alternative<FileEdits::ChangedElsewhere>(*failure)
                                                  ? SaveState::conflict()
                                                  : SaveState::error(saveFailureSentence(*failure)));
                                return;
                            }
                            Library& library = *self->m_library;
                            const std::optional<Node> now = library.node(node.id);
                            const std::optional<QString> location = now && library.url(*now) ? library.url(*now) : url;
                            // A drawing shown for another file by now keeps its own state;
                            // the written marks lived only in the one that was shown.
                            if (self->m_nodeID != node.id) return;
                            self->m_base =
                                location ? std::optional<double>(FileEdits::modificationTime(*location)) : std::nullopt;
                            // How to take the write back: the drawings and their steps as they are now.
                            Flattened record{node.id, {}, {}, self->m_past, self->m_future, self->m_base};
                            for (const SketchStroke& stroke : std::as_const(self->m_strokes))
                                if (strokes.contains(stroke.id)) record.strokes.append(stroke);
                            for (const SketchNote& note : std::as_const(self->m_notes))
                                if (notes.contains(note.id)) record.notes.append(note);
                            rememberFlattened(record);
                            forgetHistory(node.id);
                            self->scheduleLetGo([self, id = node.id, strokes, notes] {
                                if (self) self->releaseWritten(id, strokes, notes);
                            });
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
    if (m_nodeID != nodeID) return;
    // The marks now live in the file; any drawn since stay in the drawing.
    removeMarks(strokes, notes);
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
    endTextEditing();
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
    if (m_nodeID) flattened().forget(*m_nodeID);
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
    const QString mime = mimeType(node.title, node.mime);
    const QList<SketchStroke> strokes = m_strokes;
    QList<SketchNote> notes;
    for (const SketchNote& note : std::as_const(m_notes))
        if (!note.isBlank()) notes.append(note);
    const QString path = *url;
    QThreadPool::globalInstance()->start([folder, node, mime, strokes, notes, path] {
        std::optional<QString> written;
        try {
            // A picture type that cannot be written goes down as a PNG.
            const QString out = mime == u"application/pdf" || SketchExport::pictureType(mime) ? mime
                                                                                              : QStringLiteral("image/png");
            const QByteArray drawn = renderDrawn(node, path, out, strokes, notes);
            QDir().mkpath(folder);
            const QString target = SketchExport::downloadName(node.title, out, folder);
            QFile file(target);
            if (file.open(QIODevice::NewOnly) && file.write(drawn) == drawn.size()) written = target;
        } catch (const SketchExport::Failure&) {
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [written] {
                if (!written) {
                    Toasts::shared().show(QStringLiteral("Couldn’t download with drawings. Try again."), std::nullopt,
                                          QStringLiteral("exclamationmark.circle"));
                    return;
                }
                const QString target = *written;
                Toasts::shared().show(QStringLiteral("Downloaded “") + QFileInfo(target).fileName() +
                                          QStringLiteral("”"),
                                      std::nullopt, QStringLiteral("arrow.down.circle"),
                                      Toasts::Action{platformWords(QStringLiteral("Show in Finder")),
                                                     [target] { showInFiles({target}); }});
            },
            Qt::QueuedConnection);
    });
}

} // namespace corbelia
