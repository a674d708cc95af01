/*
 * Loads a Markdown file on a pool thread, shows it as a page in an editor and gives the file's
 * FileEdit the callbacks it saves, discards and keeps drafts with. Control runs from load() to
 * openLoaded() back on the main thread, which weighs a stored draft, builds the session and then
 * calls install(). The session counts edits and compares the page, written out by the merge, with
 * the text last loaded or saved; the answer drives the dirty flag and the draft. For a save,
 * serialize must run before markSaved, which reads the text that serialize left in the session.
 */
#include "viewers/text/MarkdownEditView.h"

#include "interface/Fonts.h"
#include "library/Library.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageEditorView.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PagePrepared.h"
#include "pages/editor/PageTextView.h"
#include "viewers/text/MarkdownKeys.h"
#include "viewers/text/MarkdownPlace.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/text/RecoveredNotice.h"
#include "viewers/text/TextEditView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace corbelia {

namespace {

const QColor muted(110, 110, 115);

// Seconds with the milliseconds as the fraction, the time stored in a draft: 1500 ms gives 1.5.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QLabel* mutedLabel(const QString& text, double size, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(interFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, muted);
    label->setPalette(palette);
    return label;
}

// Descends through arrays and through an object's "content" only. A node without "content" yields
// an undefined value, which is neither array nor object, and so ends the recursion with false.
bool holdsPicture(const QJsonValue& value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue& v) { return holdsPicture(v); });
    }
    if (!value.isObject()) return false;
    const QJsonObject object = value.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == u"image" || type == u"embed") return true;
    return holdsPicture(object.value(QStringLiteral("content")));
}

// A text with every line break as "\n", as the file's other editors hold it.
QString lineText(QString text)
{
    // The pairs go first: replacing lone CRs before them would turn "a\r\nb" into "a\n\nb", with a
    // line too many.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// The page of a Markdown text in the normalised form saves are matched against.
QString pageJSON(const QString& text)
{
    const QJsonObject page = MarkdownMerge::normalised(PageMarkdown::document(text));
    return QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact));
}

// "Opening…" beside a small turning arc.
class OpeningRow : public QWidget {
public:
    explicit OpeningRow(QWidget* parent) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(9);
        row->addStretch(1);
        m_arc = new QWidget(this);
        m_arc->setFixedSize(16, 16);
        // The arc is a plain widget without a paintEvent of its own; the row paints it from
        // eventFilter(), which returns true so that the paint event goes no further.
        m_arc->installEventFilter(this);
        row->addWidget(m_arc);
        row->addWidget(mutedLabel(QStringLiteral("Opening…"), 14.3, 500, this));
        row->addStretch(1);
        m_turn.setInterval(80);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms each make one turn in just under a second.
            m_angle = (m_angle + 30) % 360;
            m_arc->update();
        });
        m_turn.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_arc && event->type() == QEvent::Paint) {
            QPainter painter(m_arc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(muted, 2, Qt::SolidLine, Qt::RoundCap));
            // drawArc() counts in sixteenths of a degree, anticlockwise when positive, so the
            // negated angle turns the arc clockwise: at 30 degrees it starts at -480. The span of
            // 270 degrees leaves a quarter open.
            painter.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QWidget* m_arc = nullptr;
    QTimer m_turn;
    int m_angle = 0;
};

} // namespace

// ---- The session ----

MarkdownEditView::Session::Session(QString nodeID_, double base_, TextShape shape_, QString saved_, MarkdownMerge merge_,
                                   std::weak_ptr<PageDocumentHandle> handle_, QPointer<FileEdit> edit_)
    : nodeID(std::move(nodeID_))
    , base(base_)
    , shape(shape_)
    , savedText(std::move(saved_))
    , merge(std::move(merge_))
    , handle(std::move(handle_))
    , edit(std::move(edit_))
{
    // Every start() begins the wait anew, so a run of edits less than 250 ms apart leads to one
    // check, after the last of them.
    pendingDirty.setSingleShot(true);
    pendingDirty.setInterval(250);
    connect(&pendingDirty, &QTimer::timeout, this, [this] { runCheck(); });
}

// Marks the file dirty at once without comparing anything, which would be slow on each keystroke.
// The check scheduled here takes the mark back when the page turns out to equal the file, as after
// typing a letter and deleting it.
void MarkdownEditView::Session::noteEdit()
{
    edits += 1;
    if (edit && !edit->dirty()) edit->setDirty(true);
    scheduleCheck();
}

void MarkdownEditView::Session::scheduleCheck()
{
    pendingDirty.start();
}

// Reads the page on the main thread, then compares it on a pool thread. The result comes back
// through the watcher's signal on this object's thread, where it may touch the session again.
void MarkdownEditView::Session::runCheck()
{
    const std::shared_ptr<PageDocumentHandle> h = handle.lock();
    if (!edit || !h || !h->textView) return;
    const QString json = h->currentJSON();
    // The number of this check: a later runCheck() or checkNow() raises the counter, and the
    // result of this one is then dropped.
    const int check = ++checks;
    const int keptEdits = edits;
    const int keptGeneration = generation;
    QPointer<Session> self(this);
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [self, watcher, json, check, keptEdits, keptGeneration] {
        watcher->deleteLater();
        // A save or a discard since the start has raised the generation, so the answer would
        // concern a text or a page that no longer counts.
        if (!self || self->generation != keptGeneration || self->checks != check) return;
        const bool differs = watcher->result();
        self->answer = Answer{keptEdits, keptGeneration, differs};
        if (self->edit && differs != self->edit->dirty() && self->edit->editing()) self->edit->setDirty(differs);
        // A page equal to the file needs no draft, so an empty value asks keepDraft() to remove
        // the stored one.
        self->keepDraft(differs ? std::optional<QString>(json) : std::nullopt);
    });
    // The worker gets copies, since saved() may replace the merge and the saved text on the main
    // thread while it runs.
    const MarkdownMerge mergeCopy = merge;
    const QString saved = savedText;
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [mergeCopy, saved, json] {
        return mergeCopy.markdown(json) != saved || containsPicturesOrEmbeds(json);
    }));
}

// The same test as in runCheck(), but made on the calling thread for isDirty() and checkNow(),
// which need the answer before they return.
bool MarkdownEditView::Session::differs(const QString& json) const
{
    // A page with a picture never counts as clean: the file cannot hold it.
    return merge.markdown(json) != savedText || containsPicturesOrEmbeds(json);
}

// The last finished check answers only for the exact state it saw: one made at three edits is
// refused once a fourth is counted, or once a save or discard starts a new generation.
std::optional<bool> MarkdownEditView::Session::cachedAnswer() const
{
    if (answer && answer->edits == edits && answer->generation == generation) return answer->differs;
    return std::nullopt;
}

bool MarkdownEditView::Session::isDirty() const
{
    const std::shared_ptr<PageDocumentHandle> h = handle.lock();
    // Without a counted edit the page is as loaded or saved, so the costly conversion is skipped.
    if (!h || edits < 1) return false;
    if (const std::optional<bool> cached = cachedAnswer()) return *cached;
    return differs(h->currentJSON());
}

// Stores the page as the draft, or with no page removes the stored one. A stale draft still on
// offer survives the removal, but a new draft takes its place, as there is one draft for each
// node.
void MarkdownEditView::Session::keepDraft(const std::optional<QString>& json)
{
    if (!library) return;
    if (json) {
        keepsStaleDraft = false;
        // openLoaded() accepts only version 1, and compares the base with the file's modification
        // time to tell whether the file has changed since.
        FileEdit::saveDraft(*library, FileDraft{1, base, std::nullopt, *json, now()}, nodeID);
    } else if (!keepsStaleDraft) {
        FileEdit::removeDraft(*library, nodeID);
    }
}

// Settles the draft without waiting for the timer. It reads the page through the text view, so it
// has to run while that view still exists.
void MarkdownEditView::Session::checkNow()
{
    const std::shared_ptr<PageDocumentHandle> h = handle.lock();
    if (!h || !h->textView) return;
    ++checks; // a check still running is ignored
    // The check behind a cached answer has already stored or removed the draft for this very
    // state.
    if (cachedAnswer()) return;
    const QString json = h->currentJSON();
    if (edits >= 1 && differs(json))
        keepDraft(json);
    else
        keepDraft(std::nullopt);
}

// Starts a save by noting how many edits it covers. With 5 edits now and 7 when saved() runs, 2
// remain and the file stays dirty.
MarkdownMerge MarkdownEditView::Session::takeMerge()
{
    taken = edits;
    return merge;
}

void MarkdownEditView::Session::saved(const QString& markdown)
{
    savedText = markdown;
    // Edits typed while the save ran still count.
    edits = std::max(edits - taken, 0);
    taken = 0;
    // The edit count drops here and may climb back to an earlier number, so it can't tell old
    // answers from new ones by itself. The raised generation does.
    generation += 1;
    pendingDirty.stop();
    // Drafts kept from now on carry the base of the saved file; with the earlier one, openLoaded()
    // would take them for stale.
    if (edit && edit->base()) base = *edit->base();
    keepsStaleDraft = false;
    // With nothing typed during the save the draft has served its purpose. Otherwise a check
    // decides, against the new text, whether one is still needed.
    if (edits < 1)
        discardDraft();
    else
        scheduleCheck();
    // Building the merge parses the whole text, so it happens on a pool thread. When two saves
    // follow each other closely, the token lets only the later one's merge in, whichever finishes
    // first.
    const int token = ++merges;
    QPointer<Session> self(this);
    auto* watcher = new QFutureWatcher<MarkdownMerge>(this);
    connect(watcher, &QFutureWatcher<MarkdownMerge>::finished, this, [self, watcher, token] {
        watcher->deleteLater();
        if (self && self->merges == token) self->merge = watcher->result();
    });
    watcher->setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [markdown] { return MarkdownMerge(markdown); }));
}

// Leaves savedText and the merge alone, because a discard doesn't change the file. The new
// generation drops the result of a check that is still running.
void MarkdownEditView::Session::reset()
{
    edits = 0;
    taken = 0;
    generation += 1;
    pendingDirty.stop();
    discardDraft();
}

// Clears the flag as well, so unlike keepDraft() without a page this removes a stale draft too.
void MarkdownEditView::Session::discardDraft()
{
    keepsStaleDraft = false;
    if (library) FileEdit::removeDraft(*library, nodeID);
}

// ---- Pure pieces ----

bool MarkdownEditView::containsPicturesOrEmbeds(const QString& json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (doc.isObject()) return holdsPicture(doc.object());
    if (doc.isArray()) return holdsPicture(doc.array());
    return false;
}

QString MarkdownEditView::picturesRefusal()
{
    return QStringLiteral("Pictures and embedded items can’t be kept in a Markdown file. Remove them to save.");
}

std::optional<QString> MarkdownEditView::draftPage(const FileDraft& draft, const QString& current)
{
    if (draft.doc) return draft.doc;
    // A draft of the source editor counts only when its text says something new.
    if (draft.text && *draft.text != current) return pageJSON(*draft.text);
    return std::nullopt;
}

// Runs on a pool thread and so touches no view: everything, a failure included, goes back in the
// result. With an error set, the page JSON stays empty and load() prepares nothing from it.
MarkdownEditView::Loaded MarkdownEditView::loadFile(const QString& url)
{
    Loaded result;
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = FileEdit::missingMessage(url);
        return result;
    }
    try {
        const TextShape::Decoded decoded = TextShape::decode(file.readAll());
        result.shape = decoded.shape;
        result.text = decoded.text;
        // A file that breaks its lines with CR alone is merged as "\n" text;
        // any other keeps its CR LF pairs and its lone CRs for the merge.
        result.merged = decoded.shape.cr ? decoded.text : decoded.found;
    } catch (const Library::SaveError& error) {
        result.error = error.errorDescription().value_or(TextShape::encodingRefusal());
        return result;
    }
    result.json = pageJSON(result.merged);
    const double modified = FileEdit::modificationTime(url);
    // A time that isn't finite becomes 0. NaN is unequal even to itself, so as a base it would
    // make every draft look stale.
    result.base = std::isfinite(modified) ? modified : 0;
    return result;
}

// ---- The view ----

MarkdownEditView::MarkdownEditView(Library& library, const Node& node, const QString& url, FileEdit* edit,
                                   QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(node)
    , m_url(url)
    , m_edit(edit)
{
    // The indicator waits, so that a quick load never flashes it.
    m_slow.setSingleShot(true);
    m_slow.setInterval(200);
    connect(&m_slow, &QTimer::timeout, this, [this] {
        m_opening = new OpeningRow(this);
        m_opening->show();
        layoutParts();
    });
    m_slow.start();
    load();
}

MarkdownEditView::~MarkdownEditView()
{
    // Going away keeps the draft at once, while the text is still there,
    // and leaves the page's text with the handle for a save that follows.
    if (m_session) {
        m_session->pendingDirty.stop();
        if (m_session->edits >= 1) m_session->checkNow();
    }
    // The handle can outlive the view, as the callbacks given to FileEdit share it.
    if (m_handle && m_handle->textView) m_handle->json = m_handle->currentJSON();
    if (m_edit && m_scroll && m_handle && m_handle->textView) m_edit->leftRow = topRowReader();
    // Goes last, since the steps above read the page and its layout through the text view.
    m_editor.reset();
}

// The returned function holds copies only, no pointer to the view or its document, so it can be
// called after both are gone.
std::function<std::optional<FileEdit::Spot>(const std::vector<QString>&)> MarkdownEditView::topRowReader() const
{
    // What the rendered rows need to find the editor's top among them,
    // taken now: the paragraphs from the one at the reading line on, with
    // their keys and tops. The rows pair with them by key.
    PageTextView* text = m_handle->textView;
    const QTextDocument* doc = text->document();
    const double reading = m_scroll->verticalScrollBar()->value() + MarkdownPlace::topBand;
    const double visible = m_scroll->viewport()->height();
    // The reading line is turned from scroll coordinates into the document's own, and held at 0
    // when it lies above the text. The fuzzy hit takes the nearest position where no character is
    // met exactly.
    const int hit = doc->documentLayout()->hitTest(
        QPointF(1.0, std::max(0.0, reading - MarkdownPlace::textOrigin(*text, *m_scroll))), Qt::FuzzyHit);
    const int fragment = hit < 0 ? 0 : doc->findBlock(hit).position();
    // All paragraphs get a key here, because the limit depends on the number of rows, which is
    // known only when the function is called.
    std::vector<MarkdownKeys::Paragraph> paragraphs = MarkdownKeys::paragraphKeys(*doc, std::numeric_limits<int>::max());
    std::vector<double> tops;
    tops.reserve(paragraphs.size());
    // Paragraphs above the reading line are skipped later, so they get -1 instead of a costly
    // measurement. A top that can't be found is -1 too.
    for (const MarkdownKeys::Paragraph& paragraph : paragraphs)
        tops.push_back(paragraph.start >= fragment
                           ? MarkdownPlace::blockTop(*text, *m_scroll, paragraph.start).value_or(-1)
                           : -1);
    return [paragraphs = std::move(paragraphs), tops = std::move(tops), fragment, reading,
            visible](const std::vector<QString>& rowKeys) -> std::optional<FileEdit::Spot> {
        std::vector<MarkdownKeys::Paragraph> keyed = paragraphs;
        keyed.resize(std::min(keyed.size(), size_t(MarkdownKeys::limitFor(rowKeys.size()))));
        // The first pair at or below the reading line decides. If its top is unknown, or more than
        // a viewport's height past that line, there is no spot, for later paragraphs lie further
        // down still.
        for (const auto& [row, paragraph] : MarkdownKeys::matchKeys(rowKeys, keyed)) {
            if (keyed[size_t(paragraph)].start < fragment) continue;
            const double top = tops[size_t(paragraph)];
            if (top < 0 || top > reading + visible) return std::nullopt;
            // The offset tells how far the reading line is below the row's top: a line at 500 and
            // a top at 480 give 20, and a top at 530 gives -30.
            return FileEdit::Spot{row, reading - top};
        }
        return std::nullopt;
    };
}

bool MarkdownEditView::showsSlowIndicator() const
{
    return m_opening && m_opening->isVisible();
}

// Reading, converting and preparing the page all happen on the pool thread. The result is posted
// to qApp, not to the view, which may be gone by then, and the pointer is tested only on the main
// thread, where the view is destroyed.
void MarkdownEditView::load()
{
    QPointer<MarkdownEditView> self(this);
    const QString url = m_url;
    QThreadPool::globalInstance()->start([self, url] {
        Loaded result = loadFile(url);
        std::optional<PagePrepared> prepared;
        if (!result.error) prepared = PagePrepared::fromJSON(result.json);
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result), prepared = std::move(prepared)] {
                // A view that went while it loaded drops the result untouched.
                if (!self) return;
                self->m_prepared = prepared;
                self->openLoaded(result);
            },
            Qt::QueuedConnection);
    });
}

// Chooses the page to show. A draft made from the file as it is now opens in its place, a stale
// draft is only offered above the file's page, and with no usable draft the file's page opens
// alone.
void MarkdownEditView::openLoaded(const Loaded& result)
{
    m_slow.stop();
    delete m_opening;
    m_opening = nullptr;
    if (!m_edit) return;
    const FileEdit::Reopen reopen = m_edit->takeReopen();
    if (result.error) {
        m_failure = result.error;
        m_panel = new PreviewUnavailable(QStringLiteral("Can’t edit this file"), *m_failure, m_url, {}, this);
        m_panel->show();
        m_edit->setEditorShown(true);
        layoutParts();
        Q_EMIT loadedChanged();
        return;
    }

    std::optional<QString> draftDoc;
    bool stale = false;
    if (FileEdit::hasDraft(m_library, m_node.id)) {
        const std::optional<FileDraft> draft = FileEdit::readDraft(m_library, m_node.id);
        if (draft && draft->v == 1) {
            draftDoc = draftPage(*draft, result.text);
            // Compared exactly: a draft based on 100.0 is stale once the file's time is 160.0, and
            // also when that time is earlier.
            stale = draft->base != result.base;
        }
    }
    const bool showsDraft = draftDoc && !stale;
    m_original = result.json;
    m_handle = std::make_shared<PageDocumentHandle>(showsDraft ? *draftDoc : result.json);
    // A Markdown file cannot hold pictures or files: the editor refuses them.
    m_handle->takesPictures = false;
    // The prepared page was made from the file's JSON and would not match the draft now in the
    // handle.
    if (showsDraft) m_prepared.reset();
    m_session = std::make_unique<Session>(m_node.id, result.base, result.shape, result.merged,
                                          MarkdownMerge(result.merged), m_handle, m_edit);
    m_session->library = &m_library;
    // Keeps checks that find the page clean from removing the draft while the notice still offers
    // it.
    m_session->keepsStaleDraft = draftDoc && stale;
    if (!draftDoc)
        m_recovered.reset();
    else if (showsDraft)
        m_recovered = Restored{};
    else
        m_recovered = Stale{*draftDoc};
    install(result);
    // A restored draft counts as one edit; at zero edits isDirty() would report the page as clean.
    // This follows install(), which gives FileEdit the callbacks and the editor its text view.
    if (showsDraft) m_session->noteEdit();

    m_edit->setEditorTop(m_edit->previewTop);
    QPointer<FileEdit> edit = m_edit;
    MarkdownPlace::Request request;
    request.handle = m_handle;
    request.scroll = m_scroll;
    request.top = m_edit->previewTop;
    // Asked when the place is restored rather than now, so the pointer guards against a FileEdit
    // that has gone in the meantime.
    request.spot = [edit] { return edit ? edit->readingSpot() : std::nullopt; };
    request.keys = reopen.keys;
    request.caret = reopen.caret;
    request.retries = 20;
    const int opening = m_edit->opening();
    request.done = [edit, opening] { MarkdownPlace::revealEditor(edit, opening); };
    MarkdownPlace::restore(std::move(request));
    Q_EMIT loadedChanged();
}

// Builds the scroll area, the column and the editor in it, then connects FileEdit to the session.
// The handle, the session and m_recovered must be set before, because all three are used here.
void MarkdownEditView::install(const Loaded& result)
{
    Session* session = m_session.get();
    // The shared handle may outlive the session, hence the guarded pointer.
    m_handle->onEdit = [self = QPointer<Session>(session)] {
        if (self) self->noteEdit();
    };

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // fitEditor() sizes the column itself from the height the editor reports.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(true);
    // Made without a parent, as setWidget() below hands it to the scroll area, which then owns it.
    m_column = new QWidget;
    m_column->setAutoFillBackground(true);
    setGround(m_ground);
    m_scroll->setWidget(m_column);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_edit) m_edit->setEditorTop(value);
    });

    PageEditorView::Options options;
    options.pageID = m_node.id;
    options.document = m_handle;
    QPointer<MarkdownEditView> self(this);
    // The text view grows to its full height and never scrolls by itself; its scroll bars are off
    // and the outer area moves the whole column.
    options.height = [self](double height) {
        if (!self) return;
        self->m_height = height;
        self->fitEditor();
    };
    options.collapseFirstMargin = std::numeric_limits<double>::max();
    options.prepared = m_prepared;
    m_editor = std::make_unique<PageEditorView>(std::move(options),
                                                PageEditorView::Coordinator::libraryStore(m_library), m_column);
    PageTextView* text = m_editor->textView();
    // Named by its file, as a page's body is by its page, so a reader hears
    // what is being edited rather than a bare text.
    text->setAccessibleName(m_node.title);
    // setGround() ran above before there was a text view, so the colour is given to it here.
    text->ground = m_ground;
    QPalette base = text->palette();
    base.setColor(QPalette::Base, m_ground);
    text->setPalette(base);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->show();
    m_scroll->show();
    buildRecovery();

    // What the session calls. The save writes the page through the merge of
    // the text now on disk, in the file's own shape.
    const std::shared_ptr<PageDocumentHandle> handle = m_handle;
    QPointer<MarkdownEditView> view(this);
    // The page and the edit count are taken one after the other on the main thread, so an edit
    // counted later is one this save doesn't hold. Each SaveError is thrown before the session's
    // writing text is touched.
    m_edit->serialize = [view, handle] {
        if (!view || !view->m_session) throw Library::SaveError(QStringLiteral("The editor has closed."));
        const QString json = handle->currentJSON();
        const MarkdownMerge merge = view->m_session->takeMerge();
        if (containsPicturesOrEmbeds(json)) throw Library::SaveError(picturesRefusal());
        const QString markdown = merge.markdown(json);
        view->m_session->writing = markdown;
        const TextShape& shape = view->m_session->shape;
        // The merge wrote the file's own line breaks; only a CR file's are
        // still "\n" here.
        return FileEdit::Serialized{shape.cr ? shape.data(markdown) : shape.encode(markdown), lineText(markdown)};
    };
    // The argument goes unused: FileEdit is given the text with "\n" breaks, while the session
    // compares against the text with the file's own breaks, which serialize left in writing.
    m_edit->markSaved = [view](const QString&) {
        if (!view || !view->m_session) return;
        view->m_session->saved(view->m_session->writing);
        if (view->m_edit) view->m_edit->setDirty(view->m_session->edits > 0);
        view->m_recovered.reset();
        view->buildRecovery();
    };
    const QString clean = m_original;
    m_edit->discard = [view, handle, clean] {
        if (!view || !view->m_session) return;
        view->m_session->reset();
        handle->json = clean;
        handle->reload();
        if (view->m_edit) view->m_edit->setDirty(false);
    };
    m_edit->isDirty = [view] { return view && view->m_session && view->m_session->isDirty(); };
    m_edit->keepDraft = [view] {
        if (view && view->m_session) view->m_session->checkNow();
    };
    m_edit->editorView = [handle]() -> QWidget* { return handle->textView.data(); };
    m_edit->setBase(result.base);
    m_edit->leftSpot.reset();
    layoutParts();
}

QString MarkdownEditView::recoveryText() const
{
    if (!m_recovered) return {};
    return RecoveredNotice::message(std::holds_alternative<Stale>(*m_recovered), QStringLiteral("file"));
}

// Replaces the notice as a whole instead of changing it, so with nothing recovered a call simply
// takes it away. It is raised because it lies over the top of the scroll area.
void MarkdownEditView::buildRecovery()
{
    if (m_recovery) {
        m_recovery->hide();
        m_recovery->deleteLater();
    }
    m_recovery = nullptr;
    if (m_recovered) {
        QPointer<MarkdownEditView> self(this);
        m_recovery = new RecoveredNotice(std::holds_alternative<Stale>(*m_recovered), QStringLiteral("file"),
                                         [self] {
                                             if (self) self->restoreStaleDraft();
                                         },
                                         [self] {
                                             if (self) self->discardRecovered();
                                         },
                                         this);
        m_recovery->layout()->setContentsMargins(13, 0, 13, 0);
        m_recovery->setAutoFillBackground(true);
        QPalette palette = m_recovery->palette();
        palette.setColor(QPalette::Window, m_ground);
        m_recovery->setPalette(palette);
        m_recovery->show();
        m_recovery->raise();
    }
    layoutParts();
}

void MarkdownEditView::restoreStaleDraft()
{
    if (!m_recovered || !std::holds_alternative<Stale>(*m_recovered) || !m_session) return;
    const QString doc = std::get<Stale>(*m_recovered).doc;
    // From here the draft is the page on screen, and checks may again rewrite or remove it like
    // any other.
    m_session->keepsStaleDraft = false;
    m_handle->replaceAll(doc);
    m_recovered = Restored{};
    m_handle->focusStart(20);
    // The pressed link goes with its row, after its signal.
    QTimer::singleShot(0, this, [this] { buildRecovery(); });
}

// A restored draft is on screen, so the page itself has to go back to the file's. A stale one was
// never shown and only its stored copy goes, unless newer edits have already replaced that copy
// with a draft of their own, which stays.
void MarkdownEditView::discardRecovered()
{
    if (!m_recovered || !m_session) return;
    if (std::holds_alternative<Restored>(*m_recovered)) {
        // Counted as an edit; the check that follows finds the file's page
        // and removes the draft.
        m_handle->replaceAll(m_original);
        m_handle->focusStart(20);
    } else if (m_session->keepsStaleDraft) {
        m_session->discardDraft();
    }
    m_recovered.reset();
    QTimer::singleShot(0, this, [this] { buildRecovery(); });
}

// In a viewport 1000 wide the frame is held at 699.6 and, with its paddings of 114.4, takes 814.
// That leaves 93 on each side, so the text view starts at 93 + 8.8, rounded to 102, and is 823
// wide.
void MarkdownEditView::fitEditor()
{
    if (!m_scroll || !m_editor || !m_editor->textView()) return;
    const double width = m_scroll->viewport()->width();
    const double visible = m_scroll->viewport()->height();
    // The reading column: at most 699.6 wide between paddings of 70.4 and
    // 44, centred, with the text reaching 61.6 past it on both sides for the
    // block handles.
    const double frame = std::clamp(width - 114.4, 0.0, 699.6);
    const double x = (width - (frame + 114.4)) / 2 + 70.4 - 61.6;
    // A short page still fills 55% of the viewport, about 440 of 800, so the empty space below its
    // text belongs to the editor.
    const double height = std::max(m_height, 0.55 * visible);
    m_editor->textView()->setGeometry(int(std::lround(x)), 70, int(std::lround(frame + 123.2)), int(std::ceil(height)));
    m_column->resize(int(width), int(std::ceil(70.4 + height + 176)));
}

// The parts overlap and each may be missing, depending on how far loading has come. Code that
// creates a part calls this itself, since no resize event need follow.
void MarkdownEditView::layoutParts()
{
    if (m_opening) m_opening->setGeometry(rect());
    if (m_panel) m_panel->setGeometry(rect());
    if (m_scroll) m_scroll->setGeometry(rect());
    if (m_recovery) m_recovery->setGeometry(0, 0, width(), std::max(44, m_recovery->sizeHint().height()));
    fitEditor();
}

void MarkdownEditView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

// Works at any stage of loading: parts that exist are recoloured now, and those made later take
// their colour from m_ground.
void MarkdownEditView::setGround(const QColor& ground)
{
    m_ground = ground;
    const auto paint = [&ground](QWidget* widget, QPalette::ColorRole role) {
        if (!widget) return;
        QPalette colours = widget->palette();
        colours.setColor(role, ground);
        widget->setPalette(colours);
    };
    if (m_scroll) paint(m_scroll->viewport(), QPalette::Window);
    paint(m_column, QPalette::Window);
    paint(m_recovery, QPalette::Window);
    if (m_editor) {
        m_editor->textView()->ground = ground;
        paint(m_editor->textView(), QPalette::Base);
        m_editor->textView()->viewport()->update();
    }
    update();
}

// Visible where no part covers the view, as before the file has loaded.
void MarkdownEditView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ground);
}

} // namespace corbelia
