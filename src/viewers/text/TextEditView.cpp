/*
 * Edits a text file inside the viewer: load reads and decodes it on a pool thread, loadedFile
 * weighs it against a kept draft and builds the Model, and buildEditor puts the editor, status row
 * and find bar around it. The session, FileEdit, reaches the text through callbacks set in
 * loadedFile, which share the Model instead of pointing at this widget. Each edit comes through
 * editorChanged, which refreshes the position, the dirty flag and the search, and restarts the
 * timers for the draft and the colouring. The Model's `saved` is the text that dirtiness is
 * measured against, and `base` is the file time that a draft is tied to. Widgets are touched on
 * the main thread only.
 */
#include "viewers/text/TextEditView.h"
#include "viewers/text/TextSizeFoot.h"

#include "interface/FindBarChrome.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/ZoomControl.h"
#include "library/Library.h"
#include "platform/PreviewKind.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/text/Highlight.h"
#include "viewers/MarkdownMerge.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/text/RecoveredNotice.h"
#include "viewers/text/TextFileView.h"
#include "viewers/documents/ToolButtons.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QThreadPool>
#include <utility>

namespace corbelia {

namespace {

const QColor grey(110, 110, 115);
const QColor linkBlue(0, 113, 227);

QFont statusFont()
{
    return interFont(13.200000000000001, 400);
}

double now()
{
    // Seconds with a fraction: 1500 milliseconds become 1.5.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// ---- The bar's small views ----

QFont barFont()
{
    return statusFont();
}

// The QLabel gets no text of its own: the full sentence is kept in m_full and paintEvent draws as
// much as fits.
CutText::CutText(const QString& text, QWidget* parent)
    : QLabel(parent)
    , m_full(text)
{
    setFont(statusFont());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize CutText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up, because a width of 80.2 cut to 80 could elide a sentence that was given its full
    // hint.
    return {int(std::ceil(metrics.horizontalAdvance(m_full))), int(std::ceil(metrics.height()))};
}

QSize CutText::minimumSizeHint() const
{
    // A zero width lets the layout squeeze the sentence down to nothing before it touches the
    // links, whose width is fixed.
    return {0, sizeHint().height()};
}

bool CutText::isCut() const
{
    // Half a pixel of tolerance: at width 80 a text of 80.4 counts as whole, one of 80.6 as cut.
    return width() + 0.5 < QFontMetricsF(font()).horizontalAdvance(m_full);
}

void CutText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(grey);
    const QString shown = QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, width());
    painter.drawText(rect(), (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
}

void CutText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The tooltip gives the full sentence only while it is cut; an empty string removes it.
    setToolTip(isCut() ? m_full : QString());
}

NoteLink::NoteLink(const QString& title, QWidget* parent)
    : QPushButton(title, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(statusFont());
    // Must follow setFont, as it measures with that font. The 2 extra pixels leave one on each
    // side, matching the 1 that paintEvent starts at. A later change of the title would not change
    // this width.
    setFixedWidth(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(title))) + 2);
}

QSize NoteLink::sizeHint() const
{
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 2, QPushButton::sizeHint().height()};
}

void NoteLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    // Centres ascent and descent together: height 20 with ascent 12 and descent 4 gives 14, so the
    // text reaches from 2 to 18.
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    painter.setPen(linkBlue);
    painter.drawText(QPointF(1, baseline), text());
    QColor underline = linkBlue;
    underline.setAlphaF(0.35);
    painter.setPen(QPen(underline, 1));
    painter.drawLine(QPointF(1, baseline + 2.5), QPointF(1 + metrics.horizontalAdvance(text()), baseline + 2.5));
}

// ---- The model ----

TextEditView::Model::Model(QString id, TextShape fileShape, double fileBase, QString text, QString start)
    : nodeID(std::move(id))
    , shape(fileShape)
    , base(fileBase)
    , saved(std::move(text))
    , initial(std::move(start))
{
}

QString TextEditView::Model::currentText() const
{
    // Until buildEditor attaches the editor, the text it will open with stands in.
    return view ? view->text() : initial;
}

std::pair<QByteArray, QString> TextEditView::Model::bytesFor(const QString& text) const
{
    // Returns the bytes together with the string they encode, because markSaved keeps that string
    // as the next `found` to apply edits to.
    const QString written = shape.edit(found, text);
    return {shape.encode(written), written};
}

bool TextEditView::Model::isDirty() const
{
    if (!view) return initial != saved;
    const QTextDocument* document = view->document();
    // The document counts its closing paragraph mark as well, so five characters count as 6.
    // Different lengths settle the question without fetching the whole text, which matters as this
    // runs on every edit.
    if (document->characterCount() - 1 != saved.size()) return true;
    return view->text() != saved;
}

std::optional<FileEdit::Spot> TextEditView::Model::topSpot() const
{
    if (!view || view->document()->isEmpty()) return std::nullopt;
    const double top = 4.4;
    const int line = view->lineAt(top);
    return FileEdit::Spot{line + 1, view->lineTop(line) + 4.4};
}

void TextEditView::Model::scheduleDraft()
{
    if (!pendingDraft) {
        pendingDraft = std::make_unique<QTimer>();
        pendingDraft->setSingleShot(true);
        pendingDraft->setInterval(400);
    }
    // Drops the connection of the last call, or the draft would be written once for each edit
    // since the timer was made.
    pendingDraft->disconnect();
    // The timer is the model's own: it cannot outlive it.
    QObject::connect(pendingDraft.get(), &QTimer::timeout, [this] { writeDraft(); });
    // Starting a running timer begins its 400 ms anew, so a draft is written when typing pauses
    // and not at each key.
    pendingDraft->start();
}

void TextEditView::Model::writeDraft()
{
    // A direct call also cancels the waiting one, which would only write the same draft again.
    if (pendingDraft) pendingDraft->stop();
    if (!view || !library) return;
    if (!isDirty()) {
        // Text equal to the saved one needs no draft. The exception is a stale draft the user has
        // not answered yet: it may be the only copy of those edits.
        if (!keepsStaleDraft) FileEdit::removeDraft(*library, nodeID);
        return;
    }
    // `base` goes into the draft so that loadedFile can tell whether the file has changed since.
    FileEdit::saveDraft(*library, FileDraft{1, base, view->text(), std::nullopt, now()}, nodeID);
}

// ---- The view ----

struct TextEditView::Read {
    // Empty when the file could not be opened or decoded; `error` then has the reason.
    std::optional<TextShape::Decoded> decoded;
    QString error;
    double base = 0;
};

TextEditView::TextEditView(Library& library, const Node& node, const QString& url, FileEdit* edit, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(node)
    , m_url(url)
    , m_edit(edit)
{
    m_recolour.setSingleShot(true);
    // editorChanged restarts this at each edit, so the colouring waits for a pause of 120 ms.
    m_recolour.setInterval(120);
    connect(&m_recolour, &QTimer::timeout, this, [this] {
        if (m_editor) m_editor->recolour();
    });
    load();
}

TextEditView::~TextEditView()
{
    // Going away writes the draft at once and hands the reading place on.
    if (m_model && m_model->view) {
        // Has to happen in this body: the editor is a child widget, deleted by the base destructor
        // afterwards, and its text and scroll place would be gone.
        m_model->writeDraft();
        if (m_edit) m_edit->leftSpot = m_model->topSpot();
    }
}

void TextEditView::load()
{
    QPointer<TextEditView> self(this);
    // A copy for the worker, which must not read the view's members: the view may be destroyed
    // while the file is being read.
    const QString url = m_url;
    QThreadPool::globalInstance()->start([self, url] {
        Read read;
        QFile file(url);
        if (!file.open(QIODevice::ReadOnly)) {
            read.error = file.errorString();
        } else {
            try {
                read.decoded = TextShape::decode(file.readAll());
            } catch (const Library::SaveError& error) {
                read.error = error.errorDescription().value_or(QString());
            }
        }
        read.base = FileEdit::modificationTime(url);
        // Posted to the application object because the view may be gone by then; `self` is tested
        // on the main thread, where the view is also destroyed.
        QMetaObject::invokeMethod(
            qApp, [self, read] {
                if (self) self->loadedFile(read);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QString> TextEditView::restorableText(const std::optional<FileDraft>& draft, bool isMarkdown,
                                                    const QString& current)
{
    if (!draft) return std::nullopt;
    std::optional<QString> text;
    // Plain text in the draft wins. A `doc` counts for Markdown alone and is merged into the
    // file's current text to become Markdown again.
    if (draft->text) text = draft->text;
    else if (isMarkdown && draft->doc) text = MarkdownMerge(current).markdown(*draft->doc);
    // A draft that says the same as the file leaves nothing to restore, so no notice appears.
    if (text && *text == current) return std::nullopt;
    return text;
}

void TextEditView::loadedFile(const Read& read)
{
    // Without a session there is nothing to edit for: everything below takes its settings from it
    // or hands it callbacks.
    if (!m_edit) return;
    const FileEdit::Reopen reopen = m_edit->takeReopen();
    // On failure no model, editor or status row is made, which is why the layout and painting code
    // tests those pointers.
    if (!read.decoded) {
        m_failure = read.error;
        m_edit->setEditorShown(true);
        m_panel = new PreviewUnavailable(QStringLiteral("Can’t edit this file"), *m_failure, m_url, {}, this);
        m_panel->show();
        layoutParts();
        Q_EMIT loadedChanged();
        return;
    }
    // What the editor shows and the dirty test compares with: the file's
    // text with its breaks as the document keeps them.
    const QString text = TextShape::lines(read.decoded->found);
    std::optional<FileDraft> draft = FileEdit::readDraft(m_library, m_node.id);
    // A draft marked with another `v` is treated as if there were none.
    if (draft && draft->v != 1) draft.reset();
    const bool markdown = previewKind(m_node.title, m_node.mime) == PreviewKind::markdown;
    const std::optional<QString> restorable = restorableText(draft, markdown, text);
    QString initial = text;
    bool fresh = false;
    // Exact equality of file times decides. A draft made at 1000.5 on a file still at 1000.5 is
    // opened at once; if the file is now at 1010.0, its own text opens and the draft is only
    // offered.
    if (restorable && draft->base == read.base) {
        initial = *restorable;
        m_recovered = Restored{};
        fresh = true;
    } else if (restorable) {
        m_recovered = Stale{*restorable};
    }
    m_model = std::make_shared<Model>(m_node.id, read.decoded->shape, read.base, text, initial);
    m_model->library = &m_library;
    m_model->found = read.decoded->found;
    // Keeps writeDraft from removing the offered draft while the editor is still unchanged.
    m_model->keepsStaleDraft = restorable && !fresh;
    // The place left by an earlier editor wins over the reading place. It is reset below, so it
    // serves one opening only.
    m_model->start = m_edit->leftSpot ? m_edit->leftSpot : m_edit->readingSpot();
    m_model->takesKeys = reopen.keys;
    m_model->caret = reopen.caret;
    m_edit->leftSpot.reset();
    std::weak_ptr<Model> weak = m_model;
    m_edit->editorSpot = [weak] {
        const std::shared_ptr<Model> model = weak.lock();
        return model ? model->topSpot() : std::nullopt;
    };
    m_edit->editorView = [weak]() -> QWidget* {
        const std::shared_ptr<Model> model = weak.lock();
        return model ? model->view.data() : nullptr;
    };
    // Counts as the document does, where a closing break starts one more line: "a", break, "b",
    // break makes 3.
    m_lineCount = int(initial.count(u'\n')) + 1;
    m_edit->setBase(read.base);
    const std::shared_ptr<Model> model = m_model;
    QPointer<FileEdit> session = m_edit;
    QPointer<TextEditView> self(this);
    m_edit->serialize = [model] {
        const QString text = model->currentText();
        return FileEdit::Serialized{model->bytesFor(text).first, text};
    };
    m_edit->markSaved = [model, session, self](const QString& written) {
        // `found` is worked out first, from the old `found`; then `saved` and `base` move on. Only
        // after that is isDirty asked, so it compares with the text just written.
        model->found = model->bytesFor(written).second;
        model->saved = written;
        if (session && session->base()) model->base = *session->base();
        model->keepsStaleDraft = false;
        // Typing may have gone on during the save. The text then still differs from `written`, and
        // a new draft is kept under the new base.
        if (model->isDirty()) model->writeDraft();
        else if (model->library) FileEdit::removeDraft(*model->library, model->nodeID);
        if (session) session->setDirty(model->isDirty());
        if (self) {
            self->m_recovered.reset();
            self->updateStatus();
        }
    };
    m_edit->discard = [model] {
        model->keepsStaleDraft = false;
        if (model->library) FileEdit::removeDraft(*model->library, model->nodeID);
        // Unlike replaceAllText, this also empties the undo history, so the dropped edits cannot
        // be undone back.
        if (model->view) model->view->setPlainText(model->saved);
    };
    m_edit->isDirty = [model] { return model->isDirty(); };
    m_edit->keepDraft = [model] { model->writeDraft(); };
    buildEditor();
    // The restored text was put in before the `edited` signal was connected, so the session has to
    // be told by hand.
    if (fresh) m_edit->setDirty(true);
    Q_EMIT loadedChanged();
}

void TextEditView::buildEditor()
{
    m_editor = new CodeTextView(this);
    m_editor->setAccessibleName(m_node.title);
    m_editor->setGround(m_ground);
    m_editor->setFontSize(m_edit->textSize());
    m_editor->setWraps(m_edit->wraps());
    m_editor->setLanguage(Highlight::language(m_node.title, previewMimeType(m_node.title, m_node.mime)));
    m_editor->setPlainText(m_model->initial);
    m_editor->document()->clearUndoRedoStacks();
    m_editor->recolour();
    // From here on the model reads the editor and no longer `initial`.
    m_model->view = m_editor;
    buildStatus();
    // Connected only after the text is in place, so that opening a file does not count as an edit.
    connect(m_editor, &CodeTextView::edited, this, [this] { editorChanged(true); });
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { editorChanged(false); });
    connect(m_edit, &FileEdit::wrapsChanged, this, [this] {
        m_editor->setWraps(m_edit->wraps());
        m_wrap->setActive(m_edit->wraps());
    });
    connect(m_edit, &FileEdit::textSizeChanged, this, [this] { m_editor->setFontSize(m_edit->textSize()); });
    buildFind();
    m_editor->show();
    m_sizeFoot = new TextSizeFoot(m_edit, this);
    // Made after the view is on screen, the control is shown by hand.
    m_sizeFoot->control()->show();
    layoutParts();
    // Place the text: the caret, the reading place, and the keyboard.
    if (m_model->caret) {
        QTextCursor cursor(m_editor->document());
        // The file may have become shorter since the caret was noted: position 50 in a text of 10
        // characters becomes 10, its end.
        cursor.setPosition(std::clamp(*m_model->caret, 0, int(m_editor->document()->characterCount() - 1)));
        m_editor->setTextCursor(cursor);
    }
    if (m_model->start) {
        // The same line again as far below the top, once the view has its
        // size.
        const int line = std::max(m_model->start->line - 1, 0);
        const double below = m_model->start->y - 4.4;
        QPointer<CodeTextView> editor(m_editor);
        const auto place = [editor, line, below] {
            if (editor) editor->scrollToLine(line, below);
        };
        // Scrolling needs the real size of the viewport; without one it waits for the next turn of
        // the event loop, when the editor may also be gone.
        if (window()->isVisible() && m_editor->viewport()->height() > 0) place();
        else QTimer::singleShot(0, m_editor, place);
    }
    if (m_model->takesKeys) m_editor->setFocus();
    m_edit->setEditorShown(true);
    // Fills in line and column for the caret just placed, without marking an edit.
    editorChanged(false);
}

void TextEditView::buildStatus()
{
    m_status = new QWidget(this);
    auto* row = new QHBoxLayout(m_status);
    row->setContentsMargins(13, 4, 9, 4);
    row->setSpacing(4);
    m_wrap = new ToolIcon(QStringLiteral("arrow.turn.down.left"), QStringLiteral("Wrap lines"), false,
                          m_edit->wraps(), false, 12.5, QFont::Medium, [this] { m_edit->setWraps(!m_edit->wraps()); },
                          m_status);
    m_wrap->setToggle(true);
    row->addWidget(m_wrap);
    m_notice = new QWidget(m_status);
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(9, 0, 0, 0);
    notice->setSpacing(4);
    // The notice takes the spare width, which pushes the position labels to the right edge.
    row->addWidget(m_notice, 1);
    auto label = [this] {
        auto* l = new QLabel(m_status);
        l->setFont(statusFont());
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, grey);
        l->setPalette(p);
        return l;
    };
    m_caret = label();
    m_shape = label();
    m_lines = label();
    auto* positions = new QHBoxLayout;
    positions->setSpacing(13);
    positions->setContentsMargins(0, 0, 4, 0);
    positions->addWidget(m_caret);
    positions->addWidget(m_shape);
    positions->addWidget(m_lines);
    row->addSpacing(9);
    row->addLayout(positions);
    m_status->show();
    updateStatus();
}

QString TextEditView::caretText() const
{
    return QStringLiteral("Ln %1, Col %2").arg(m_line).arg(m_column);
}

QString TextEditView::linesText() const
{
    // The number is grouped as the locale does it: 1234 reads "1,234 lines" in English.
    return m_lineCount == 1 ? QStringLiteral("1 line") : QLocale().toString(m_lineCount) + QStringLiteral(" lines");
}

bool TextEditView::showsShapeLabel() const
{
    return width() >= labelWidth;
}

QString TextEditView::noticeText() const
{
    if (!m_recovered) return QString();
    return RecoveredNotice::message(std::holds_alternative<Stale>(*m_recovered), QStringLiteral("file"));
}

void TextEditView::updateStatus()
{
    // Nothing to update until buildStatus has made the row.
    if (!m_status) return;
    m_caret->setText(caretText());
    m_shape->setText(m_model->shape.label());
    m_shape->setVisible(showsShapeLabel());
    m_lines->setText(linesText());
    // The notice is rebuilt as a whole: its message and links change together.
    QLayout* row = m_notice->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once so that the old notice does not show beside the new one, but deleted
            // later, as this call can come from one of its own links.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    auto* layout = static_cast<QHBoxLayout*>(row);
    if (m_recovered) {
        QPointer<TextEditView> self(this);
        layout->addWidget(new RecoveredNotice(std::holds_alternative<Stale>(*m_recovered), QStringLiteral("file"),
                                              [self] {
                                                  if (self) self->restoreStale();
                                              },
                                              [self] {
                                                  if (self) self->discardRecovered();
                                              },
                                              m_notice),
                          1);
    } else {
        layout->addStretch(1);
    }
}

void TextEditView::editorChanged(bool edited)
{
    const QTextCursor cursor = m_editor->textCursor();
    const int line = cursor.blockNumber() + 1;
    const int column = cursor.positionInBlock() + 1;
    const int lines = m_editor->document()->blockCount();
    // Typing reports both an edit and a caret move, so the labels are rewritten only when a number
    // differs.
    const bool changed = line != m_line || column != m_column || lines != m_lineCount;
    m_line = line;
    m_column = column;
    m_lineCount = lines;
    if (changed && m_caret) {
        m_caret->setText(caretText());
        m_lines->setText(linesText());
    }
    if (!edited) return;
    if (m_find.isOpen()) m_find.scheduleSearch();
    const bool dirty = m_model->isDirty();
    // The session hears only of a change from clean to dirty or back, not of every key.
    if (m_edit && dirty != m_edit->dirty()) m_edit->setDirty(dirty);
    // Asked for even when the text is clean again, since writeDraft then removes the draft that is
    // no longer needed.
    m_model->scheduleDraft();
    m_recolour.start();
}

void TextEditView::buildFind()
{
    m_find.text = m_editor;
    m_find.matches = [this](const QString& query) {
        m_found.clear();
        m_currentFound.reset();
        // A no-break space is found by a space, as the viewer's find finds it.
        QString text = m_editor->text();
        // One character for one, so the offsets found in this copy also hold in the document.
        text.replace(QChar::Nbsp, u' ');
        const std::vector<TextFileView::Match> matches = TextFileView::findMatches(text.split(u'\n'), query);
        const LineIndex& lines = m_editor->lines();
        const int caret = m_editor->textCursor().selectionStart();
        int first = 1;
        bool placed = false;
        for (const TextFileView::Match& match : matches) {
            if (match.line >= lines.count()) break;
            // Turns a place within a line into one in the document: a line starting at 40 with a
            // match at 5 gives 45.
            const int at = lines.starts[size_t(match.line)] + match.start;
            m_found.emplace_back(at, match.length);
            // The first match at or after the caret becomes the current one, counted from 1: caret
            // 30 with matches at 10, 35 and 60 gives 2. If none follows, it stays 1, the top of
            // the text.
            if (!placed && at >= caret) {
                first = int(m_found.size());
                placed = true;
            }
        }
        markFound();
        return std::pair(int(m_found.size()), first);
    };
    m_find.reveal = [this](int index) {
        // `index` counts from 1, while m_currentFound and m_found count from 0. A 0, or a number
        // past the last match, does nothing.
        if (index < 1 || index > int(m_found.size())) return;
        m_currentFound = index - 1;
        const auto [at, length] = m_found[size_t(index - 1)];
        // The found text is selected, as a find over an editor does.
        QTextCursor cursor(m_editor->document());
        cursor.setPosition(at);
        cursor.setPosition(at + length, QTextCursor::KeepAnchor);
        m_editor->setTextCursor(cursor);
        markFound();
        m_editor->revealInBand(at);
    };
    m_find.cleared = [this] {
        m_found.clear();
        m_currentFound.reset();
        markFound();
    };
    m_find.replaceSelected = [this](const QString& replacement) {
        // Only a selection that is still one of the matches of the text as
        // it is now is replaced: the last count may be older than the typing.
        m_find.matches(m_find.query().trimmed());
        const QTextCursor selection = m_editor->textCursor();
        const std::pair<int, int> selected(selection.selectionStart(),
                                           selection.selectionEnd() - selection.selectionStart());
        // Start and length must both agree with a match; a selection that is wider, shorter or
        // empty returns false and leaves the text alone.
        if (std::find(m_found.begin(), m_found.end(), selected) == m_found.end()) return false;
        QTextCursor cursor(m_editor->document());
        cursor.setPosition(selected.first);
        cursor.setPosition(selected.first + selected.second, QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
        // Leaves the caret behind the inserted text, so the next search goes on from there: three
        // characters at 10 replaced by two put it at 12.
        m_editor->setTextCursor(cursor);
        return true;
    };
    m_find.replaceEvery = [this](const QString& replacement) {
        m_find.matches(m_find.query().trimmed());
        // A copy, because m_found is cleared and refilled whenever `matches` runs, and the
        // insertions below report edits that ask for a new search.
        const std::vector<std::pair<int, int>> found = m_found;
        if (found.empty()) return 0;
        // One undoable step; from the end, so the earlier places stay put.
        QTextCursor cursor(m_editor->document());
        cursor.beginEditBlock();
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            cursor.setPosition(it->first);
            cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
            cursor.insertText(replacement);
        }
        cursor.endEditBlock();
        return int(found.size());
    };
    connect(&m_find, &TextFind::changed, this, &TextEditView::syncFindBar);
    connect(m_editor, &CodeTextView::finderAction, this, [this](CodeTextView::FinderAction action) {
        switch (action) {
        case CodeTextView::FinderAction::showFind:
            m_find.open();
            break;
        case CodeTextView::FinderAction::showReplace:
            m_find.openReplace();
            break;
        case CodeTextView::FinderAction::next:
        case CodeTextView::FinderAction::previous:
            // With the bar closed, next and previous open it and do not step yet.
            if (!m_find.isOpen()) m_find.open();
            else m_find.step(action == CodeTextView::FinderAction::next ? 1 : -1);
            break;
        }
    });
}

int TextEditView::findMarks() const
{
    return m_editor ? int(m_editor->extraSelections().size()) : 0;
}

void TextEditView::markFound()
{
    QList<QTextEdit::ExtraSelection> marks;
    for (size_t i = 0; i < m_found.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_editor->document());
        mark.cursor.setPosition(m_found[i].first);
        mark.cursor.setPosition(m_found[i].first + m_found[i].second, QTextCursor::KeepAnchor);
        const bool current = m_currentFound && size_t(*m_currentFound) == i;
        mark.format.setBackground(current ? QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.72f)
                                          : QColor::fromRgbF(1.0f, 0.87f, 0.2f, 0.5f));
        marks.append(mark);
    }
    // Replaces the whole set of marks, so an empty m_found wipes them all.
    m_editor->setExtraSelections(marks);
}

void TextEditView::syncFindBar()
{
    // m_findBar tells whether a bar is up, so further `changed` signals while it is open build no
    // second one.
    if (m_find.isOpen() && !m_findBar) {
        m_findBar = new TextFindBar(m_find, false, this);
        m_findBar->chrome()->escape = [this] { m_find.close(); };
        layoutParts();
        DocumentView::arriveFindBar(m_findBar);
        m_findBar->field()->setFocus();
    } else if (!m_find.isOpen() && m_findBar) {
        // The pointer is cleared before the bar leaves: layoutParts stops placing it, and opening
        // again builds a new one.
        DocumentView::leaveFindBar(std::exchange(m_findBar, nullptr));
    }
}

void TextEditView::replaceAllText(const QString& text, CodeTextView* view)
{
    if (!view) return;
    QTextCursor cursor(view->document());
    // One edit block over the whole document, so a single undo brings the former text back.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    QTextCursor start(view->document());
    view->setTextCursor(start);
}

void TextEditView::restoreStale()
{
    if (!m_recovered || !std::holds_alternative<Stale>(*m_recovered)) return;
    // Copied out, because m_recovered is overwritten below and the text lives inside it.
    const QString text = std::get<Stale>(*m_recovered).text;
    // The offered draft is now the editor's text, so from here drafts are written and removed as
    // usual.
    m_model->keepsStaleDraft = false;
    replaceAllText(text, m_editor);
    m_recovered = Restored{};
    updateStatus();
}

void TextEditView::discardRecovered()
{
    m_model->keepsStaleDraft = false;
    FileEdit::removeDraft(m_library, m_model->nodeID);
    // The editor may hold typing done since the offer; it goes back to the saved text as well,
    // though undo can still bring it back.
    replaceAllText(m_model->saved, m_editor);
    m_recovered.reset();
    updateStatus();
}

void TextEditView::layoutParts()
{
    if (m_panel) m_panel->setGeometry(rect());
    const int bar = int(statusHeight);
    if (m_status) {
        m_status->setGeometry(0, 0, width(), bar);
        m_shape->setVisible(showsShapeLabel());
    }
    // In a view lower than the status row the height would be negative, so it stops at 0.
    if (m_editor) m_editor->setGeometry(0, bar, width(), std::max(height() - bar, 0));
    if (m_editor && m_sizeFoot)
        m_sizeFoot->place(m_editor->geometry().adjusted(0, 0, -m_editor->verticalScrollBar()->width(), 0));
    if (m_findBar) {
        // At the editor's top trailing corner, clear of its scroll bar.
        const QSize size = m_findBar->sizeHint();
        const int right = m_editor ? m_editor->geometry().right() - m_editor->verticalScrollBar()->width() : width();
        // 13 from the right and below the status row: with `right` at 800 and a bar 300 wide, it
        // starts at 487.
        m_findBar->setGeometry(right - size.width() - 13, bar + 13, size.width(), size.height());
        // The bar overlaps the editor, its sibling, and has to lie on top of it.
        m_findBar->raise();
    }
}

void TextEditView::setGround(const QColor& ground)
{
    m_ground = ground;
    if (m_editor) m_editor->setGround(ground);
    update();
}

void TextEditView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void TextEditView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ground);
    // A hairline inside the status row's lower edge; half a unit is one physical pixel on a
    // display of double density.
    if (m_status) painter.fillRect(QRectF(0, statusHeight - 0.5, width(), 0.5), QColor(0, 0, 0, 18));
}

} // namespace corbelia
