/*
 * Carries a save from the editor to the file and settles what was waiting for it. The editor's
 * content is serialized either at once or on a pool thread, checked against the file's time,
 * handed to the library, and the outcome recorded in one place whether it worked or failed. Each
 * save remembers the opening count it began with, so a late result cannot change the state of an
 * editor opened since. The end of the file handles quitting, where drafts are stored before a
 * question is asked.
 */
#include "viewers/FileEdit.h"

#include "library/Library.h"
#include "platform/PreviewKind.h"
#include "sketch/FileSketch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <cmath>

namespace corbelia {

QString FileEdit::failureSentence(const FileEdits::SaveFailure& failure)
{
    return saveFailureSentence(failure);
}

namespace {

bool isChangedElsewhere(const FileEdits::SaveFailure& failure)
{
    return std::holds_alternative<Library::ChangedElsewhere>(failure);
}

// A difference in either direction counts, so a file replaced by an older copy is noticed too. A
// file whose time cannot be read gives 0 and so reads as moved.
bool movedFrom(const QString& url, double base)
{
    return std::abs(FileEdit::modificationTime(url) - base) > FileEdit::sameTime;
}

} // namespace

void FileEdit::saveEdits(const Node& given, bool force, std::function<void(bool)> done)
{
    // A second save during a running one is refused at once, without touching an open question,
    // which the running save will settle.
    if (!m_editing || m_save.kind == SaveState::Kind::saving) {
        if (done) done(false);
        return;
    }
    if (!isDirty()) {
        // Nothing to write counts as success, but a conflict or error already showing stays until
        // something else replaces it.
        if (m_save.kind == SaveState::Kind::idle || m_save.kind == SaveState::Kind::saved) setSave(SaveState::saved());
        return settleQuestion(given, true, std::move(done));
    }
    if (!m_library) return settleQuestion(given, false, std::move(done));
    Library& library = *m_library;
    // The library's current node is preferred because the caller's copy may be out of date, for
    // instance after a rename.
    const Node node = library.node(given.id).value_or(given);
    const std::optional<QString> url = library.url(node);
    if (url && !QFileInfo::exists(FileEdits::resolvedFile(*url))) {
        setSave(SaveState::error(missingMessage(*url)));
        return settleQuestion(node, false, std::move(done));
    }
    if (!force && m_base && url && movedFrom(*url, *m_base)) {
        setSave(SaveState::conflict());
        return settleQuestion(node, false, std::move(done));
    }
    setSave(SaveState::saving());
    // Both are taken before the content is serialized: the count tells later whether this opening
    // is still the current one, and the base is the time this content was edited against.
    const int generation = m_opening;
    const std::optional<double> remembered = m_base;
    // Cleared so that a page left by an earlier save cannot be paired with the text of this one.
    savedPage.reset();
    if (serializeAway) {
        // The editor hands over a closure that builds the file's bytes away
        // from the main thread, so a large document does not freeze the window.
        std::function<Serialized()> work;
        try {
            work = serializeAway();
        } catch (...) {
            return saveWritten(node, url, generation, remembered, {}, std::nullopt, FileEdits::currentFailure(),
                               std::move(done));
        }
        // Copied here because a later save resets the member while this one may still be running.
        const std::optional<QString> page = savedPage;
        QPointer<FileEdit> self(this);
        QThreadPool::globalInstance()->start([self, work, node, url, force, generation, remembered, page, done] {
            auto out = std::make_shared<Serialized>();
            std::optional<FileEdits::SaveFailure> failure;
            try {
                *out = work();
            } catch (...) {
                // An exception must not leave the pool thread, as that would end the process; it
                // travels back as a failure value instead.
                failure = FileEdits::currentFailure();
            }
            // The result goes back to the application's thread, since the session and its signals
            // are used there. The worker carries `self` along but does not look through it.
            QMetaObject::invokeMethod(qApp, [self, out, failure, node, url, force, generation, remembered, page, done] {
                // The session went before its bytes reached the library, so nothing was written
                // and the answer is false.
                if (!self) {
                    if (done) done(false);
                    return;
                }
                if (failure)
                    return self->saveWritten(node, url, generation, remembered, *out, std::nullopt, failure, done);
                self->writeSerialized(node, url, force, generation, remembered, *out, page, done);
            });
        });
        return;
    }
    Serialized out;
    try {
        out = serialize();
    } catch (...) {
        return saveWritten(node, url, generation, remembered, out, std::nullopt, FileEdits::currentFailure(),
                           std::move(done));
    }
    writeSerialized(node, url, force, generation, remembered, out, savedPage, std::move(done));
}

void FileEdit::writeSerialized(const Node& node, const std::optional<QString>& url, bool force, int generation,
                               std::optional<double> remembered, const Serialized& out,
                               const std::optional<QString>& page, std::function<void(bool)> done)
{
    if (!m_library) return settleQuestion(node, false, std::move(done));
    // Checked again because the file may have changed while the bytes were being built. A stale
    // opening still refuses to write, but leaves the current state alone.
    if (!force && remembered && url && movedFrom(*url, *remembered)) {
        if (m_opening == generation) setSave(SaveState::conflict());
        return settleQuestion(node, false, std::move(done));
    }
    QPointer<FileEdit> self(this);
    m_library->saveFile(node.id, out.data, force ? std::nullopt : remembered,
                        [self, node, url, generation, remembered, out, page,
                         done](const std::optional<FileEdits::SaveFailure>& failure) {
                            // Here the write has already been tried, so even without a session the
                            // caller learns its real result.
                            if (!self) {
                                if (done) done(!failure);
                                return;
                            }
                            self->saveWritten(node, url, generation, remembered, out, page, failure, done);
                        });
}

void FileEdit::saveWritten(const Node& node, const std::optional<QString>& url, int generation,
                           std::optional<double> remembered, const Serialized& out,
                           const std::optional<QString>& page, const std::optional<FileEdits::SaveFailure>& failure,
                           std::function<void(bool)> done)
{
    if (failure) {
        if (m_opening == generation) {
            if (isChangedElsewhere(*failure)) setSave(SaveState::conflict());
            else setSave(SaveState::error(failureSentence(*failure)));
        }
        return settleQuestion(node, false, std::move(done));
    }
    // The node may have been renamed or moved during the write, so its place is looked up afresh,
    // with the path from the start of the save as fallback.
    const Node now = m_library ? m_library->node(node.id).value_or(node) : node;
    const std::optional<QString> known = m_library ? m_library->url(now) : std::nullopt;
    const std::optional<QString> location = known ? known : url;
    // The editor was closed or reopened meanwhile: a save begun at count 4 finds 5 after end().
    // The file is written, but base and state belong to the new opening, so only the draft is
    // settled.
    if (m_opening != generation) {
        if (location && m_library)
            settleDraft(*m_library, now, remembered, out.text, page, modificationTime(*location));
        return settleQuestion(node, true, std::move(done));
    }
    // Without the new time, the next save would take this one for a change made elsewhere.
    if (location) setBase(modificationTime(*location));
    // Called through a copy, so the function stays alive even if the call replaces the member.
    const std::function<void(const QString&)> saved = markSaved;
    if (saved) saved(out.text);
    setSave(SaveState::saved());
    settleQuestion(node, true, std::move(done));
}

void FileEdit::settleQuestion(const Node& node, bool result, std::function<void(bool)> done)
{
    // While answer() runs its own save, m_answering is set and the question is left to that save's
    // callback; handling it here as well would finish it twice.
    if (m_confirm && !m_answering) {
        // The user answered during the save. The choice is cleared before it is replayed, so it is
        // acted on once.
        if (m_waitingChoice) {
            const bool choice = *m_waitingChoice;
            m_waitingChoice.reset();
            answer(choice, node);
            if (done) done(result);
            return;
        }
        // A successful save answers an open question by itself, unless typing during the save has
        // left new changes.
        if (result && !isDirty()) finish(*m_confirm);
        if (done) done(result);
        return;
    }
    if (done) done(result);
}

FileEdit::TerminateReply FileEdit::shouldTerminate()
{
    // Everything is stored before any question is asked, so edits in sessions that are not
    // showing, which the loop passes over, are kept as drafts.
    FileSketch::flushAll();
    keepAllDrafts();
    flushDrafts();
    for (const QPointer<FileEdit>& session : live()) {
        if (!session || !session->m_editing || !session->isDirty() || !isShowing(*session)) continue;
        // One question at a time: the first showing session with changes holds up the quit, and
        // its answer arrives later through replyToTermination.
        session->setConfirm(Confirm::quit);
        return TerminateReply::later;
    }
    return TerminateReply::now;
}

void FileEdit::keepAllDrafts()
{
    // Walks a copy of the list, because a keepDraft function may open or end sessions and so
    // change it.
    const QList<QPointer<FileEdit>> sessions = live();
    for (const QPointer<FileEdit>& session : sessions)
        if (session && session->m_editing && session->keepDraft) session->keepDraft();
}

void FileEdit::willTerminate()
{
    // The flush comes last, as storing a draft only queues its write.
    keepAllDrafts();
    FileSketch::flushAll();
    flushDrafts();
}

} // namespace corbelia
