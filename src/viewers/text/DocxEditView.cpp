/*
 * Shows a Word document as an editable page and hands the edited page back to the file's edit
 * session. A pool worker converts the file to page JSON, and the main thread then picks between
 * that and a stored draft, builds the editor and installs the session's callbacks. Typing goes
 * through the page handle to the drafts object, which counts edits and writes a draft after a
 * pause. A save first snapshots the page and the edit count, then builds the package, and the
 * session's saved callback settles what is still unsaved. The handle is shared with those
 * callbacks, so it can outlive the widget.
 */
#include "viewers/text/DocxEditView.h"

#include "interface/Fonts.h"
#include "library/Library.h"
#include "office/word/DocxEdit.h"
#include "office/word/DocxWriter.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorView.h"
#include "pages/editor/PageTextView.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/text/RecoveredNotice.h"
#include "viewers/text/TextEditView.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QThreadPool>

#include <cmath>

namespace corbelia {

namespace {

const QColor grey(110, 110, 115);
const QColor red(215, 0, 21);

// Seconds since the epoch with milliseconds as the fraction, used to stamp drafts.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QLabel* greyLabel(const QString& text, double size, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(interFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, grey);
    label->setPalette(palette);
    return label;
}

} // namespace

// ---- Drafts ----

DocxEditView::Drafts::Drafts(QString nodeID_, double base_, std::weak_ptr<PageDocumentHandle> handle_, QPointer<FileEdit> edit_)
    : nodeID(std::move(nodeID_)), base(base_), handle(std::move(handle_)), edit(std::move(edit_))
{
    pending.setSingleShot(true);
    pending.setInterval(400);
    QObject::connect(&pending, &QTimer::timeout, [this] { flush(); });
}

// The count tells edits made before a save's snapshot from those made after it, which a dirty flag
// alone could not.
void DocxEditView::Drafts::noteEdit()
{
    edits += 1;
    if (edit && !edit->dirty()) edit->setDirty(true);
    schedule();
}

void DocxEditView::Drafts::schedule()
{
    // Starting a running timer restarts it, so steady typing puts the draft off until 400 ms after
    // the last edit.
    pending.start();
}

// Writes the draft now, or removes it when the page equals the file again. It does nothing without
// a dirty session, a live text view and the library, which is assigned after construction.
void DocxEditView::Drafts::flush()
{
    pending.stop();
    const std::shared_ptr<PageDocumentHandle> h = handle.lock();
    if (!edit || !edit->dirty() || !h || !h->textView || !library) return;
    const QString json = h->currentJSON();
    if (clean && *clean == json) {
        // Undone back to the file's own state.
        edit->setDirty(false);
        // While the stale flag is set, the stored draft is the earlier version's text still on
        // offer, so undoing back to the file must not delete it.
        if (!keepsStaleDraft) FileEdit::removeDraft(*library, nodeID);
        return;
    }
    // The new draft is stored under the same node, so from here on the stored draft is the current
    // text and may be removed like any other.
    keepsStaleDraft = false;
    FileEdit::saveDraft(*library, FileDraft{1, base, std::nullopt, json, now()}, nodeID);
}

// Stricter than the session's flag: a flagged page whose JSON equals the clean state counts as
// unchanged. With no clean state or no text view to compare, the flag is believed, so doubt counts
// as dirty.
bool DocxEditView::Drafts::isDirty() const
{
    if (!edit || !edit->dirty()) return false;
    const std::shared_ptr<PageDocumentHandle> h = handle.lock();
    if (!clean || !h || !h->textView) return true;
    return h->currentJSON() != *clean;
}

void DocxEditView::Drafts::saved()
{
    // Only edits after the snapshot remain unsaved. With 5 edits at the snapshot and 2 more during
    // the save, edits is 7 and taken is 5, so 2 remain, the session stays dirty and a draft is
    // written below.
    edits = std::max<qint64>(edits - taken, 0);
    taken = 0;
    if (saving) {
        // The clean state becomes the JSON that was snapshotted, not the page as it is now, which
        // may already hold later edits.
        clean = saving;
        saving.reset();
    }
    // Must precede the flush below, so that a draft of the later edits carries the saved file's
    // base and is matched to it on the next load.
    if (edit && edit->base()) base = *edit->base();
    if (edit) edit->setDirty(edits >= 1);
    keepsStaleDraft = false;
    // Edits made while the save ran are kept as a draft of the new version.
    if (edits == 0)
        discardDraft();
    else
        flush();
}

void DocxEditView::Drafts::reset()
{
    edits = 0;
    taken = 0;
    discardDraft();
}

void DocxEditView::Drafts::discardDraft()
{
    // A pending timer could otherwise fire later and write the draft again.
    pending.stop();
    keepsStaleDraft = false;
    if (library) FileEdit::removeDraft(*library, nodeID);
}

// ---- The notice ----

QString DocxEditView::noticeWarnings(qint64 omitted, const QStringList& notKept, const QStringList& notes, bool tracked)
{
    QStringList added;
    if (omitted >= 1)
        added << (omitted == 1 ? QStringLiteral("One picture") : QString::number(omitted) + QStringLiteral(" pictures")) +
                     QStringLiteral(" in this document can’t be edited here and won’t be kept when you save.");
    if (!notKept.isEmpty()) {
        // Two or more entries are chained so that the word "its" repeats: a, b and c give "Its a,
        // its b and its c won’t be kept when you save."
        const QString list = notKept.size() == 1 ? notKept.last()
                                                 : notKept.mid(0, notKept.size() - 1).join(QStringLiteral(", its ")) +
                                                       QStringLiteral(" and its ") + notKept.last();
        added << QStringLiteral("Its ") + list + QStringLiteral(" won’t be kept when you save.");
    }
    if (!notes.isEmpty())
        added << QStringLiteral("Its ") + notes.join(QStringLiteral(" and ")) +
                     QStringLiteral(" will be saved as a numbered list at the end, not as notes.");
    if (tracked) added << QStringLiteral("Its tracked changes are shown accepted, and will be saved that way.");
    return added.join(u' ');
}

QString DocxEditView::notice(qint64 omitted, const QStringList& notKept, const QStringList& notes, bool tracked)
{
    const QString plain = QStringLiteral("Saved back as a Word document. Layout, fonts and some formatting may be simplified.");
    const QString warnings = noticeWarnings(omitted, notKept, notes, tracked);
    return warnings.isEmpty() ? plain : plain + u' ' + warnings;
}

// ---- The view ----

struct DocxEditView::Loaded {
    // When set, the load has failed and the other fields are not used. It can be set after a good
    // conversion too, if reading the bytes then fails.
    std::optional<QString> error;
    QString json;
    qint64 omitted = 0;
    QStringList notKept;
    QStringList notes;
    bool tracked = false;
    QByteArray bytes;
    double base = 0;
};

DocxEditView::DocxEditView(Library& library, const Node& node, const QString& url, FileEdit* edit, DocPlace* place,
                           QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(node)
    , m_url(url)
    , m_edit(edit)
    , m_place(place)
{
    // The indicator waits, so that a quick load never flashes it.
    m_slow.setSingleShot(true);
    m_slow.setInterval(200);
    connect(&m_slow, &QTimer::timeout, this, [this] {
        m_opening = greyLabel(QStringLiteral("Opening as a page…"), 14.3, 500, this);
        m_opening->setAlignment(Qt::AlignCenter);
        m_opening->show();
        layoutParts();
    });
    // Started before the load. The result arrives as a queued call, so it cannot reach the view
    // before this constructor has returned.
    m_slow.start();
    load();
}

DocxEditView::~DocxEditView()
{
    if (m_place && m_editor && m_editor->textView()) {
        QScrollBar* bar = m_editor->textView()->verticalScrollBar();
        // The place is kept as a fraction of the scroll range, so value 300 of maximum 1200 is
        // stored as 0.25. A view with nothing to scroll leaves the stored place alone.
        if (bar->maximum() > 1) m_place->pending = std::clamp(double(bar->value()) / bar->maximum(), 0.0, 1.0);
    }
    // Going away writes the draft at once, while the text is still there,
    // and leaves the page's text with the handle for a save that follows.
    if (m_drafts) m_drafts->flush();
    // Both this and the flush above read the live text view, so they have to run before the editor
    // is destroyed.
    if (m_handle && m_handle->textView) m_handle->json = m_handle->currentJSON();
    m_editor.reset();
}

bool DocxEditView::showsSlowIndicator() const
{
    return m_opening && m_opening->isVisible();
}

void DocxEditView::load()
{
    QPointer<DocxEditView> self(this);
    const QString url = m_url;
    // The worker works on its own copy of the path and touches no widget; it merely carries the
    // guarded pointer along.
    QThreadPool::globalInstance()->start([self, url] {
        Loaded result;
        const auto converted = DocxEdit::pageDocument(url);
        if (const auto* failure = std::get_if<DocxEdit::Failure>(&converted)) {
            result.error = DocxEdit::message(*failure);
        } else {
            const auto& page = std::get<DocxEdit::Converted>(converted);
            result.json = QString::fromUtf8(QJsonDocument(page.doc).toJson(QJsonDocument::Compact));
            result.omitted = page.omitted;
            result.notKept = page.notKept;
            result.notes = page.notes;
            result.tracked = page.tracked;
            QFile file(url);
            if (!file.open(QIODevice::ReadOnly)) result.error = file.errorString();
            else result.bytes = file.readAll();
            result.base = FileEdit::modificationTime(url);
        }
        // The application object is the context, so the call runs on the main thread even if the
        // view has gone; the pointer is tested there and a late result is dropped.
        QMetaObject::invokeMethod(
            qApp, [self, result] {
                if (self) self->loaded(result);
            },
            Qt::QueuedConnection);
    });
}

void DocxEditView::loaded(const Loaded& result)
{
    // Stopped first, so the indicator cannot appear after the result has been handled.
    m_slow.stop();
    delete m_opening;
    m_opening = nullptr;
    if (!m_edit) return;
    if (result.error) {
        m_failure = result.error;
        m_panel = new PreviewUnavailable(QStringLiteral("Can’t edit this document"), *m_failure, m_url, {}, this);
        m_panel->show();
        m_edit->setEditorShown(true);
        layoutParts();
        Q_EMIT loadedChanged();
        return;
    }
    // A draft of this very version is taken back; one of an earlier
    // version is only offered.
    QString json = result.json;
    bool restored = false;
    std::optional<FileDraft> draft = FileEdit::readDraft(m_library, m_node.id);
    if (draft && draft->v == 1 && draft->doc) {
        // The bases are compared exactly. A draft with base 100 is restored over a file with base
        // 100, but merely offered when the file's base is 200.
        if (draft->base == result.base) {
            json = *draft->doc;
            restored = true;
            m_recovered = Restored{};
        } else {
            m_recovered = Stale{*draft->doc};
        }
    }
    // Needs m_recovered already decided, since it builds the recovery row from it, and creates
    // m_drafts, which the next line uses.
    buildReady(result, json);
    m_drafts->keepsStaleDraft = m_recovered && std::holds_alternative<Stale>(*m_recovered);
    // The restored text differs from the file without an edit being counted, so the session is
    // marked dirty by hand.
    if (restored) m_edit->setDirty(true);

    // The clean state is the page as the editor itself writes it, read one turn of the event loop
    // later and only if nothing was typed meanwhile. After a restored draft the page is not the
    // file's state, so none is recorded and the page counts as dirty until a save or a discard.
    if (!restored) {
        Drafts* drafts = m_drafts.get();
        const std::shared_ptr<PageDocumentHandle> handle = m_handle;
        QTimer::singleShot(0, this, [drafts, handle] {
            if (drafts->edits == 0 && handle->textView) drafts->clean = handle->currentJSON();
        });
    }
    const std::optional<double> fraction = m_place ? m_place->pending : std::nullopt;
    // The place is used once; the destructor stores a new one.
    if (m_place) m_place->pending.reset();
    if (fraction && *fraction > 0.001)
        scrollTo(*fraction, 20);
    else
        m_handle->focusStart(20);
    Q_EMIT loadedChanged();
}

// Works from its arguments alone, so it can run on a worker while the page is being edited
// further.
FileEdit::Serialized DocxEditView::serialized(const QString& json, const QString& text, const QByteArray& original,
                                              const QString& title)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8());
    // A page that does not read back never becomes an empty file over the
    // user's document: the save fails and the edits stay.
    if (!parsed.isObject())
        throw Library::SaveError(QStringLiteral("The page couldn’t be turned back into a Word document."));
    return FileEdit::Serialized{DocxWriter::write(parsed.object(), original, title), text};
}

// Restores a scroll place by polling: 20 retries 50 ms apart wait about a second for the layout,
// after which the caret goes to the start instead.
void DocxEditView::scrollTo(double fraction, int retries)
{
    // The editor lays its text out once it is on screen: until it is taller
    // than its view there is nothing to scroll, so ask again shortly.
    PageTextView* view = m_editor ? m_editor->textView() : nullptr;
    QScrollBar* bar = view ? view->verticalScrollBar() : nullptr;
    if (view && view->isVisible() && view->document()->size().height() > view->viewport()->height() + 1) {
        const int place = int(std::lround(bar->maximum() * fraction));
        bar->setValue(place);
        view->setFocus(Qt::OtherFocusReason);
        // The caret goes to the start of the first line in view, and the
        // view stays where it was put.
        QTextCursor caret = view->cursorForPosition(QPoint(0, 0));
        caret.movePosition(QTextCursor::StartOfLine);
        view->setTextCursor(caret);
        bar->setValue(place);
        return;
    }
    if (retries <= 0) {
        if (m_handle) m_handle->focusStart(20);
        return;
    }
    QPointer<DocxEditView> self(this);
    QTimer::singleShot(50, this, [self, fraction, retries] {
        if (self) self->scrollTo(fraction, retries - 1);
    });
}

void DocxEditView::buildReady(const Loaded& result, const QString& json)
{
    // Always the file's own page, even when the editor opens on a draft; discarding goes back to
    // this.
    m_original = result.json;
    m_bytes = result.bytes;
    // Cuts only the last extension, so "a.b.docx" becomes "a.b". A name whose only dot comes first
    // is kept whole.
    const qsizetype dot = m_node.title.lastIndexOf(u'.');
    m_title = dot > 0 ? m_node.title.left(dot) : m_node.title;
    m_handle = std::make_shared<PageDocumentHandle>(json);
    m_drafts = std::make_unique<Drafts>(m_node.id, result.base, m_handle, m_edit);
    // Without this, flush and discardDraft leave the stored draft untouched.
    m_drafts->library = &m_library;
    Drafts* drafts = m_drafts.get();
    m_handle->onEdit = [drafts] { drafts->noteEdit(); };

    m_notice = greyLabel(QString(), 13.2, 400, this);
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::RichText);
    const QString warnings = noticeWarnings(result.omitted, result.notKept, result.notes, result.tracked);
    // The label shows rich text, so both sentences are escaped before the colour markup is added
    // around the warnings.
    QString html = QStringLiteral("Saved back as a Word document. Layout, fonts and some formatting may be simplified.").toHtmlEscaped();
    if (!warnings.isEmpty())
        html += QStringLiteral(" <span style=\"color:%1\">").arg(red.name()) + warnings.toHtmlEscaped() + QStringLiteral("</span>");
    m_notice->setText(html);
    // The plain wording without markup, which noticeText also reads back.
    m_notice->setAccessibleName(notice(result.omitted, result.notKept, result.notes, result.tracked));
    m_notice->show();

    PageEditorView::Options options;
    options.pageID = m_node.id;
    options.document = m_handle;
    // The height the editor reports is ignored, because layoutParts gives it whatever room is left
    // under the notices.
    options.height = [](double) {};
    options.collapseFirstMargin = 0;
    m_editor = std::make_unique<PageEditorView>(std::move(options),
                                                PageEditorView::Coordinator::libraryStore(m_library), this);
    m_editor->textView()->ground = m_ground;
    m_editor->textView()->show();
    buildRecovery();

    // What the session calls: the page goes back into a Word package made
    // from the bytes read when editing began.
    const std::shared_ptr<PageDocumentHandle> handle = m_handle;
    const QByteArray original = m_bytes;
    const QString title = m_title;
    const QString clean = m_original;
    QPointer<FileEdit> session = m_edit;
    QPointer<DocxEditView> self(this);
    // On the main thread the page is taken as it is now; the Word package is
    // built from it on a worker.
    m_edit->serializeAway = [handle, original, title, self, session]() -> std::function<FileEdit::Serialized()> {
        const QString json = handle->currentJSON();
        const QString text = handle->plainText();
        if (self && self->m_drafts) {
            // Count and JSON are taken together, so that saved() can later tell which edits the
            // written file contains.
            self->m_drafts->taken = self->m_drafts->edits;
            self->m_drafts->saving = json;
        }
        if (session) session->savedPage = json;
        return [json, text, original, title] { return serialized(json, text, original, title); };
    };
    QPointer<FileEdit> edit = m_edit;
    // Runs both steps at once on the calling thread, and gives an empty result if the session has
    // gone.
    m_edit->serialize = [edit] { return edit && edit->serializeAway ? edit->serializeAway()() : FileEdit::Serialized{}; };
    m_edit->markSaved = [self](const QString&) {
        if (!self || !self->m_drafts) return;
        self->m_drafts->saved();
        self->m_recovered.reset();
        self->buildRecovery();
    };
    m_edit->discard = [self, handle, clean, session] {
        if (!self || !self->m_drafts) return;
        // The count and draft go first, then the file's page is loaded. The dirty flag is cleared
        // last, as an edit noted during the reload would set it again.
        self->m_drafts->reset();
        handle->json = clean;
        handle->reload();
        if (session) session->setDirty(false);
        // After a restored draft no clean state exists yet; the page now shows the file's own
        // text, so it can be taken here.
        if (!self->m_drafts->clean) self->m_drafts->clean = handle->currentJSON();
    };
    m_edit->isDirty = [self] { return self && self->m_drafts && self->m_drafts->isDirty(); };
    m_edit->keepDraft = [self] {
        if (self && self->m_drafts) self->m_drafts->flush();
    };
    m_edit->editorView = [handle]() -> QWidget* { return handle->textView.data(); };
    m_edit->setBase(result.base);
    m_edit->setEditorShown(true);
    layoutParts();
}

QString DocxEditView::noticeText() const
{
    return m_notice ? m_notice->accessibleName() : QString();
}

QString DocxEditView::recoveryText() const
{
    if (!m_recovered) return {};
    return RecoveredNotice::message(std::holds_alternative<Stale>(*m_recovered), QStringLiteral("document"));
}

void DocxEditView::buildRecovery()
{
    if (m_recovery) {
        // Hidden at once because deleteLater leaves the old row alive until the event loop runs
        // again.
        m_recovery->hide();
        m_recovery->deleteLater();
    }
    m_recovery = nullptr;
    if (m_recovered) {
        QPointer<DocxEditView> self(this);
        m_recovery = new RecoveredNotice(std::holds_alternative<Stale>(*m_recovered), QStringLiteral("document"),
                                         [self] {
                                             if (self) self->restoreStale();
                                         },
                                         [self] {
                                             if (self) self->discardRecovered();
                                         },
                                         this);
        m_recovery->layout()->setContentsMargins(13, 0, 13, 9);
        m_recovery->show();
    }
    layoutParts();
}

void DocxEditView::restoreStale()
{
    if (!m_recovered || !std::holds_alternative<Stale>(*m_recovered) || !m_drafts) return;
    const QString doc = std::get<Stale>(*m_recovered).doc;
    // The offered text becomes the page itself, so its stored draft no longer needs protecting and
    // goes if the user undoes back to the file.
    m_drafts->keepsStaleDraft = false;
    m_handle->replaceAll(doc);
    m_recovered.reset();
    m_handle->focusStart(20);
    QTimer::singleShot(0, this, [this] { buildRecovery(); });
}

void DocxEditView::discardRecovered()
{
    if (!m_recovered || !m_drafts) return;
    if (std::holds_alternative<Restored>(*m_recovered)) {
        m_handle->replaceAll(m_original);
        // Gives flush something to compare with: once the page equals this, it clears the dirty
        // flag and removes the restored draft.
        if (!m_drafts->clean) m_drafts->clean = m_handle->currentJSON();
        m_handle->focusStart(20);
    } else if (m_drafts->keepsStaleDraft) {
        // If the user typed before dismissing the offer, flush has already replaced the stale
        // draft with the current text. The flag is then false and that newer draft stays.
        m_drafts->discardDraft();
    }
    m_recovered.reset();
    // The button that was pressed goes with its row, after its signal.
    QTimer::singleShot(0, this, [this] { buildRecovery(); });
}

// Stacks the notice, the recovery row and the editor from the top down. While loading or after a
// failure there is no notice, and the label or panel fills the view.
void DocxEditView::layoutParts()
{
    if (m_opening) m_opening->setGeometry(rect());
    if (m_panel) m_panel->setGeometry(rect());
    if (!m_notice) return;
    const int side = 13;
    const int width = std::max(this->width() - 2 * side, 10);
    // The wrapped height depends on the width, so it is asked for again on each layout. With a
    // height of 30 the next part starts at 4 + 30 + 9 = 43.
    const int noticeHeight = m_notice->heightForWidth(width);
    int y = 4;
    m_notice->setGeometry(side, y, width, std::max(noticeHeight, 0));
    y += std::max(noticeHeight, 0) + 9;
    if (m_recovery) {
        const int h = m_recovery->sizeHint().height();
        m_recovery->setGeometry(0, y, this->width(), h);
        y += h;
    }
    if (m_editor && m_editor->textView()) m_editor->textView()->setGeometry(0, y, this->width(), std::max(height() - y, 0));
}

void DocxEditView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void DocxEditView::setGround(const QColor& ground)
{
    // Remembered as well as passed on, since the colour may be set before the load has built an
    // editor.
    m_ground = ground;
    if (m_editor) {
        m_editor->textView()->ground = ground;
        m_editor->textView()->viewport()->update();
    }
    update();
}

void DocxEditView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ground);
}

} // namespace corbelia
