/*
 * Shows a text, code, HTML or Markdown file read-only. A pool thread reads a bounded piece of the
 * file and decodes it. The main thread stores the result and shows it as source lines, a web page,
 * rendered rows or a message panel, and every later read runs through the same build step again.
 * The source view holds one page of lines at a time, so positions in its document are relative to
 * that page, while matches and spots count lines of the whole text. The reader's place passes to
 * and from the editor and the other form of the file through the shared edit session.
 */
#include "viewers/text/TextFileView.h"

#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "viewers/text/CodeTextView.h"
#include "viewers/documents/DocSearch.h"
#include "viewers/documents/DocumentView.h"
#include "viewers/text/HTMLPage.h"
#include "viewers/text/MarkdownKeys.h"
#include "viewers/text/MarkdownRows.h"
#include "pages/document/AfterNextClick.h"
#include "pages/document/MarkdownBlocks.h"
#include "pages/document/PhraseMatch.h"
#include "pages/editor/PageTextView.h"
#include "viewers/OpenWith.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/text/TextEditView.h"
#include "viewers/text/TextSizeFoot.h"
#include "viewers/documents/ToolButtons.h"
#include "interface/ZoomControl.h"
#include "library/NodeText.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QThreadPool>
#include <utility>
#include <QTimer>
#include <QUrl>

namespace corbelia {

namespace {

const QColor muted(110, 110, 115);

QLabel* barLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(barFont());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, muted);
    label->setPalette(p);
    return label;
}

// Lowercases the text and joins its words with single spaces, so spacing and breaks don't count in
// a comparison. A positive `most` keeps that many leading words and 0 keeps them all: " The
// Quick\tfox " with 2 gives "the quick".
QString lowerWords(const QString& text, int most)
{
    QStringList words = text.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (most > 0 && words.size() > most) words = words.mid(0, most);
    return words.join(u' ');
}

} // namespace

QString TextFileView::binaryMessage()
{
    return QStringLiteral("This file has binary data in it, so it can’t be shown as text. Open it in its app.");
}

QString TextFileView::unreadableMessage()
{
    return QStringLiteral("Corbelia couldn’t read it. Open it in its app to see it.");
}

// Decodes as UTF-16 when the bytes open with a byte order mark, else as UTF-8, and returns the
// text with "\n" as its only line break. Throws Failed for binary data, which readBytes() turns
// into a result.
QString TextFileView::decodeText(const QByteArray& bytes, bool truncated)
{
    QString text;
    if (bytes.size() >= 2 && (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))) {
        const bool little = bytes.startsWith("\xFF\xFE");
        QByteArray body = bytes.mid(2);
        // A file cut at the read limit is cut on a whole character: an odd
        // byte and a lone leading surrogate at the end are dropped.
        if (truncated && body.size() % 2) body.chop(1);
        if (body.size() % 2 && !truncated) return QString();
        text.resize(body.size() / 2);
        const auto* units = reinterpret_cast<const uchar*>(body.constData());
        // Puts each unit together from two bytes in the mark's order: the bytes 41 00 make 0x0041,
        // "A", when little-endian, and 0x4100 when big-endian.
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(little ? char16_t(units[2 * i] | (units[2 * i + 1] << 8))
                                   : char16_t((units[2 * i] << 8) | units[2 * i + 1]));
        if (truncated && !text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
        bool valid = true;
        // A high surrogate followed by a low one is a valid pair and is stepped over whole; a
        // surrogate left alone marks the text as invalid.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
            } else if (text.at(i).isSurrogate()) {
                valid = false;
                // The cut text is shown leniently; a whole file that is not
                // UTF-16 shows as empty.
                text[i] = QChar(QChar::ReplacementCharacter);
            }
        }
        if (!valid && !truncated) return QString();
    } else {
        text = QString::fromUtf8(bytes);
    }
    // Tested on the decoded text, not the bytes, because plain Latin text in UTF-16 has a zero
    // byte in every unit.
    if (text.contains(QChar(0))) throw Failed{binaryMessage()};
    // Pairs go first: were "\r" replaced before them, each "\r\n" would become two line breaks and
    // the line numbers would drift.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Markdown wins over any type or extension. After that the MIME type decides, and the extension,
// in any case, only when the type doesn't say HTML.
bool TextFileView::isHTML(const QString& filename, const QString& mime, bool markdown)
{
    if (markdown) return false;
    if (mime == u"text/html" || mime == u"application/xhtml+xml") return true;
    const QString extension = QFileInfo(filename).suffix().toLower();
    return extension == u"html" || extension == u"htm" || extension == u"xhtml";
}

bool TextFileView::showsPage() const
{
    return isHTML(m_inputs.filename, m_inputs.mime, m_inputs.markdown) && !(m_edit && m_edit->markdownSource());
}

// False until a read has delivered rows, even for Markdown, so callers may use m_rowData freely
// once this is true.
bool TextFileView::showsRows() const
{
    return m_inputs.markdown && !(m_edit && m_edit->markdownSource()) && m_rowData.has_value();
}

// Called on the pool thread by reload(), so it works only on its arguments. Both bounds apply,
// characters first and then lines; isMarkdownCut() repeats the same two numbers and must change
// with them.
void TextFileView::renderMarkdown(Loaded& loaded, const QString& url)
{
    // A bounded piece of a long file is rendered; its source shows whole.
    const QString text = firstCharacters(loaded.text, 100000);
    QStringList lines = text.split(u'\n');
    if (lines.size() > 1500) lines = lines.mid(0, 1500);
    loaded.rows = DocFlow::rows(MarkdownBlocks::blocks(lines.join(u'\n'), QUrl::fromLocalFile(url)));
    loaded.keys = MarkdownKeys::rowKeys(*loaded.rows);
}

std::vector<std::pair<int, int>> TextFileView::rowLines(int maxRow, int maxLine) const
{
    std::vector<std::pair<int, int>> pairs;
    // Line keys are made on demand and kept, because a row that finds no line leaves the cursor in
    // place and the next row scans the same lines again.
    std::vector<std::optional<QString>> lineKeys(size_t(m_lines.size()));
    int cursor = 0;
    for (int row = 0; row < int(m_keys.size()); ++row) {
        // A row without a key can't be sought in the source, so it gets no pair and the cursor
        // stays.
        if (m_keys[size_t(row)].isEmpty()) continue;
        if (row > maxRow || cursor >= m_lines.size()) break;
        const QString probe = firstCharacters(m_keys[size_t(row)], 10);
        // A row is sought in at most 400 lines, so one that is never found doesn't cost a scan of
        // the whole text.
        const int end = std::min(cursor + 400, int(m_lines.size()));
        for (int line = cursor; line < end; ++line) {
            std::optional<QString>& key = lineKeys[size_t(line)];
            if (!key) key = MarkdownKeys::paragraphKey(m_lines.at(line));
            if (!key->contains(probe)) continue;
            // Later rows could only match further down, so nothing within the limit is left to
            // find.
            if (line > maxLine) return pairs;
            pairs.emplace_back(row, line);
            cursor = line + 1;
            break;
        }
    }
    return pairs;
}

// Switches between rendered form and source, keeping the reader's place for Markdown. The place is
// stored before the flag flips, because showsRows() and topSpot() describe the form that is still
// on show.
void TextFileView::toggleSource()
{
    if (!m_edit) return;
    if (m_inputs.markdown && showsRows() && m_rows) {
        // The source opens at the line of the row at the reader's top.
        m_edit->leftSpot.reset();
        if (const std::optional<int> top = m_rows->topRow()) {
            const auto pairs = rowLines(*top, std::numeric_limits<int>::max());
            if (!pairs.empty()) {
                // The last pair is the nearest row at or above the reader's top that has a source
                // line; rows without one are passed over.
                const auto [row, line] = pairs.back();
                const auto frame = m_rows->rowFrame(row);
                // How far the row's top lies below the top of the view, never negative: a row at
                // 520 with the view at 500 gives 20, and one at 480 gives 0.
                const double dy = std::max((frame ? frame->top() : m_rows->top()) - m_rows->top(), 0.0);
                // Pairs count lines from 0 and a source spot counts them from 1.
                m_edit->leftSpot = FileEdit::Spot{line + 1, dy};
            }
        }
    } else if (m_inputs.markdown && m_source) {
        // The rendered rows open at the row of the source's top line.
        if (const std::optional<FileEdit::Spot> spot = topSpot()) {
            // Turns the spot's line back to counting from 0. The spot stored in rowArrival carries
            // a row number in its `line`, not a line of the source.
            const auto pairs = rowLines(std::numeric_limits<int>::max(), spot->line - 1);
            if (!pairs.empty()) m_edit->rowArrival = FileEdit::Spot{pairs.back().first, spot->y};
        }
    }
    m_edit->setMarkdownSource(!m_edit->markdownSource());
}

namespace {

// Case and diacritics folded away, with each folded unit's offset in the line.
QString folded(const QString& text, std::vector<int>* map)
{
    // With a map given, out and map grow together, so map[k] is the offset in `text` that folded
    // unit k came from.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is folded as one piece, since half of it has no decomposition or case
        // of its own.
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, width).normalized(QString::NormalizationForm_D).toCaseFolded();
        for (const QChar c : piece) {
            // Decomposition has split accented letters into a letter and its marks; dropping the
            // marks lets "cafe" find "café".
            if (c.category() == QChar::Mark_NonSpacing) continue;
            out += c;
            if (map) map->push_back(int(i));
        }
        i += width - 1;
    }
    // One entry past the end, so that a match reaching the end of the line has an end offset to
    // look up.
    if (map) map->push_back(int(text.size()));
    return out;
}

} // namespace

// Finds the query within single lines, ignoring case and accents, in file order and up to
// mostMatches. Starts and lengths refer to the line as written, not to its folded form.
std::vector<TextFileView::Match> TextFileView::findMatches(const QStringList& lines, const QString& query)
{
    std::vector<Match> found;
    const QString probe = folded(query, nullptr);
    // Also true of a query made only of combining marks, which folds to nothing.
    if (probe.isEmpty()) return found;
    for (int l = 0; l < lines.size(); ++l) {
        std::vector<int> map;
        const QString line = folded(lines.at(l), &map);
        // The search goes on behind each match, so matches don't overlap: "aa" in "aaaa" is found
        // at 0 and 2.
        for (qsizetype at = line.indexOf(probe); at >= 0; at = line.indexOf(probe, at + probe.size())) {
            const int start = map[size_t(at)];
            // The end is where the next folded unit came from, so marks dropped after the last
            // letter belong to the match. If "é" is written as "e" plus a combining accent, "cafe"
            // matches 4 folded units but gets a length of 5.
            const int end = map[size_t(at + probe.size())];
            if (end <= start) break;
            found.push_back({l, start, end - start});
            if (int(found.size()) >= mostMatches) return found;
        }
    }
    return found;
}

// Rebuilds the marks of the page on show from m_lit, m_matches and m_currentMatch. It must run
// after any change to these or to the view's text, since marks are positions in the current
// document.
void TextFileView::showMatches()
{
    if (!m_source) return;
    QList<QTextEdit::ExtraSelection> marks;
    const int first = m_page * pageSize;
    const auto mark = [&](int from, int to, const QColor& colour) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(m_source->document());
        selection.cursor.setPosition(from);
        selection.cursor.setPosition(to, QTextCursor::KeepAnchor);
        selection.format.setBackground(colour);
        marks.append(selection);
    };
    // The phrase a search opened the file for.
    m_litRange.reset();
    // The document's character count includes the separator that ends its last block, so the last
    // position a cursor can take is one less.
    const int length = m_source->document()->characterCount() - 1;
    if (m_lit)
        if (const auto range = revealRange(*m_lit, m_source->toPlainText());
            range && range->first + range->second <= length) {
            m_litRange = range;
            mark(range->first, range->first + range->second, revealHighlightColor());
        }
    std::optional<int> current;
    for (size_t i = 0; i < m_matches.size(); ++i) {
        const Match& match = m_matches[i];
        if (match.line / pageSize != m_page) continue;
        const QTextBlock block = m_source->document()->findBlockByNumber(match.line - first);
        // Matches are kept when the file is read again, so an offset may lie beyond the new text;
        // such a match gets no mark.
        if (!block.isValid() || block.position() + match.start + match.length > length) continue;
        const bool isCurrent = m_currentMatch && size_t(*m_currentMatch) == i;
        if (isCurrent) current = block.position() + match.start;
        mark(block.position() + match.start, block.position() + match.start + match.length,
             isCurrent ? QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.72f) : QColor::fromRgbF(1.0f, 0.87f, 0.2f, 0.5f));
    }
    // Replaces the whole earlier set, so an empty list clears the view.
    m_source->setExtraSelections(marks);
    if (current) {
        // Once the layout has settled after the marks.
        QPointer<CodeTextView> source(m_source);
        const int at = *current;
        QTimer::singleShot(0, m_source, [source, at] {
            if (source) source->revealInBand(at);
        });
    }
}


// Returns the first line, counted from 0, that holds the phrase's first four words, or -1. Taking
// only four lets a phrase be found that runs on into the next line: "the quick brown fox jumps" is
// sought as "the quick brown fox".
int TextFileView::firstLine(const QString& phrase, const QStringList& lines)
{
    const QString probe = lowerWords(phrase, 4);
    if (probe.isEmpty()) return -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lowerWords(lines.at(i), 0).contains(probe)) return i;
    return -1;
}

// Turns bytes into lines and picks the page to open; binary data comes back as Failed rather than
// as an exception, which must not leave the pool thread's task.
TextFileView::Read TextFileView::readBytes(const QByteArray& bytes, bool truncated, bool keepPage, int currentPage,
                                           const std::optional<QString>& phrase)
{
    Loaded loaded;
    try {
        loaded.text = decodeText(bytes, truncated);
    } catch (const Failed& failed) {
        return failed;
    }
    loaded.truncated = truncated;
    // Splitting gives at least one line, even for empty text, so the page arithmetic below never
    // starts from a count of 0.
    loaded.lines = loaded.text.split(u'\n');
    // A file read again stays on its page, or moves to the new last page if it has become shorter.
    // On a first read with a phrase that isn't found, the maximum with 0 gives the first page.
    if (keepPage) loaded.page = std::min(std::max(int((loaded.lines.size() - 1) / pageSize), 0), currentPage);
    else if (phrase) loaded.page = std::max(firstLine(*phrase, loaded.lines) / pageSize, 0);
    return loaded;
}

TextFileView::Read TextFileView::readFile(const QString& url, bool keepPage, int currentPage,
                                          const std::optional<QString>& phrase)
{
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly)) return Failed{unreadableMessage()};
    // Asks for one byte more than is shown, which tells a file of exactly readLimit bytes from a
    // longer one without asking for its size.
    QByteArray bytes = file.read(readLimit + 1);
    const bool truncated = bytes.size() > readLimit;
    if (truncated) bytes.truncate(readLimit);
    return readBytes(bytes, truncated, keepPage, currentPage, phrase);
}

TextFileView::TextFileView(const Inputs& inputs, FileEdit* edit, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_edit(edit)
    , m_language(Highlight::language(inputs.filename, inputs.mime))
{
    TextFind::registerFor(&m_finder, edit);
    // Returns the number of matches and the one to begin with, counted from 1. It works on rows or
    // on source lines, whichever is on show, and `reveal` must choose the same way to read the
    // right list.
    m_finder.matches = [this](const QString& query) {
        if (showsRows() && m_rows) {
            // Rendered Markdown counts the rows that hold the phrase, from
            // the row at the reader's top.
            m_rowMatches = DocSearch::rowsWith(query, *m_rowData);
            const qint64 top = m_rows->topRow().value_or(0);
            // Stays 1 when no match lies at or below the reader's top, so the find starts over
            // from the beginning. With matches in rows 3, 9 and 20, a top row of 10 gives 3 and a
            // top row of 25 gives 1.
            int first = 1;
            for (size_t i = 0; i < m_rowMatches.size(); ++i)
                if (m_rowMatches[i] >= top) {
                    first = int(i) + 1;
                    break;
                }
            // Kept for `reveal`, which is given an index but not the phrase it has to show.
            m_lastQuery = query;
            return std::pair(int(m_rowMatches.size()), first);
        }
        m_matches = findMatches(m_lines, query);
        // An index into the old list means nothing in the new one; no match is drawn as current
        // until `reveal` names one.
        m_currentMatch.reset();
        const std::optional<FileEdit::Spot> spot = topSpot();
        // The line at the reader's top, counted from 0, or the page's first line when the source
        // can't give a place.
        const int reference = spot ? spot->line - 1 : m_page * pageSize;
        int first = 1;
        for (size_t i = 0; i < m_matches.size(); ++i)
            if (m_matches[i].line >= reference) {
                first = int(i) + 1;
                break;
            }
        showMatches();
        return std::pair(int(m_matches.size()), first);
    };
    m_finder.reveal = [this](int index) {
        if (showsRows() && m_rows) {
            if (index >= 1 && index <= int(m_rowMatches.size()))
                m_rows->revealRow(int(m_rowMatches[size_t(index - 1)]), m_lastQuery);
            return;
        }
        if (index < 1 || index > int(m_matches.size())) return;
        const int line = m_matches[size_t(index - 1)].line;
        // The match's page has to be in the view first, because showMatches() marks and scrolls to
        // matches of m_page alone.
        if (line / pageSize != m_page) goToPage(line / pageSize);
        m_currentMatch = index - 1;
        showMatches();
    };
    m_finder.cleared = [this] {
        m_rowMatches.clear();
        if (m_rows) m_rows->revealRow(-1, std::nullopt);
        m_matches.clear();
        m_currentMatch.reset();
        // Takes away the find's marks; the phrase the file was opened for stays lit while m_lit is
        // set.
        showMatches();
    };
    connect(&m_finder, &TextFind::changed, this, [this] {
        if (m_finder.isOpen() && !m_findBar && m_bar) {
            m_findBar = new TextFindBar(m_finder, showsPage(), this);
            layoutParts();
            DocumentView::arriveFindBar(m_findBar);
            m_findBar->field()->setFocus();
        } else if (!m_finder.isOpen() && m_findBar) {
            // The pointer is cleared as the bar is sent off, so layoutParts() no longer moves it
            // and a find opened again builds a new bar.
            DocumentView::leaveFindBar(std::exchange(m_findBar, nullptr));
        }
    });
    m_copiedReset.setSingleShot(true);
    m_copiedReset.setInterval(1500);
    connect(&m_copiedReset, &QTimer::timeout, this, [this] {
        m_copied = false;
        updateBar();
    });
    m_panel = new PreviewLoading(QStringLiteral("Loading preview…"), this);
    m_panel->show();
    reload();
}

TextFileView::~TextFileView()
{
    // The child widgets still exist here, as QWidget deletes them after this body, so their scroll
    // places can be read.
    handOverPlace();
}

// Leaves the reader's place in the edit session for whatever view follows. The functions stored
// there outlive this view, so they hold copies of what they need and no pointer to it.
void TextFileView::handOverPlace()
{
    // After a switch to source the rows may remain as a hidden widget; then the source's place is
    // the one that counts.
    if (m_edit && m_rows && !m_rows->isHidden()) {
        // The rendered place is found again in the page editor by the
        // paragraph keys of its text, once that editor is there.
        QPointer<FileEdit> edit = m_edit;
        const std::vector<QString> keys = m_rows->keys();
        const std::vector<QRectF> frames = m_rows->frames();
        const double top = m_rows->top();
        m_edit->readingSpot = [edit, keys, frames, top]() -> std::optional<FileEdit::Spot> {
            if (!edit || edit->markdownSource()) return std::nullopt;
            const auto* text = qobject_cast<PageTextView*>(edit->editorView());
            if (!text) return std::nullopt;
            return MarkdownRows::readingSpot(*text->document(), keys, frames, top);
        };
    } else if (m_edit && m_source) {
        // Worked out now rather than when asked, since the source view will be gone by then.
        const std::optional<FileEdit::Spot> spot = topSpot();
        m_edit->readingSpot = [spot] { return spot; };
    }
    // The rendered page is made again when editing ends: it comes back
    // where the reader left it.
    if (m_edit && m_html && m_edit->editing()) m_edit->pageArrival = m_html->scrollTop();
}

// Starts a read on the pool thread and returns at once; applyRead() gets the result later.
// Everything the task needs is copied out first, so no member is touched off the main thread.
void TextFileView::reload()
{
    QPointer<TextFileView> self(this);
    const QString url = m_inputs.url;
    // Text from an earlier read means the reader already has a place, which a new read must not
    // take away.
    const bool keepPage = m_text.has_value();
    const int page = m_page;
    const bool plain = !m_inputs.markdown;
    // The phrase picks the page on a first read of plain text only; for Markdown buildShown()
    // looks it up among the rows.
    const std::optional<QString> phrase = !keepPage && plain ? m_inputs.find : std::nullopt;
    const bool markdown = m_inputs.markdown;
    QThreadPool::globalInstance()->start([self, url, keepPage, page, phrase, markdown] {
        Read read = readFile(url, keepPage, page, phrase);
        if (Loaded* loaded = std::get_if<Loaded>(&read); loaded && markdown) renderMarkdown(*loaded, url);
        // Posted to the application rather than to this view, which may be deleted while the file
        // is being read; the guarded pointer is tested on the main thread, where it can't change
        // under the test.
        QMetaObject::invokeMethod(
            qApp, [self, read = std::move(read)] {
                if (self) self->applyRead(read);
            },
            Qt::QueuedConnection);
    });
}

// Stores a read's outcome and rebuilds what is shown. A failed read sets only the message and
// leaves the last text and page, so the next good read returns to that page.
void TextFileView::applyRead(const Read& read)
{
    if (const Failed* failed = std::get_if<Failed>(&read)) {
        m_failure = failed->message;
    } else {
        const Loaded& loaded = std::get<Loaded>(read);
        const bool first = !m_text;
        m_failure.reset();
        if (first && m_edit) {
            m_edit->prepareSettings(m_inputs.nodeID);
            m_copied = false;
        }
        // Counts good reads only: buildShown() takes 1 to mean the file has just been opened and
        // more to mean it was read again.
        ++m_reads;
        m_text = loaded.text;
        m_lines = loaded.lines;
        m_truncated = loaded.truncated;
        m_page = loaded.page;
        if (loaded.rows) {
            m_rowData = loaded.rows;
            m_keys = loaded.keys;
        }
    }
    buildShown();
    Q_EMIT loadedChanged();
}

QString TextFileView::engineFailureMessage()
{
    return QStringLiteral("The web engine that shows pages couldn’t start.");
}

void TextFileView::showEngineFailure()
{
    // A page whose engine is gone stays blank for good: the panel says why
    // instead, and the next read of the file tries a new engine.
    delete m_html;
    m_html = nullptr;
    m_failure = engineFailureMessage();
    buildShown();
    Q_EMIT loadedChanged();
}

// Rounds up, so 2 * pageSize + 1 lines make 3 pages; without lines there is still one page, which
// keeps the clamps on page numbers valid.
int TextFileView::pageCount() const
{
    return std::max(int((m_lines.size() + pageSize - 1) / pageSize), 1);
}

// Brings the widgets in line with the state, in order of precedence: message panel, web page,
// rendered rows, source. The last read's data must already be in the members.
void TextFileView::buildShown()
{
    delete m_panel;
    m_panel = nullptr;
    if (m_failure || (m_text && m_text->isEmpty())) {
        delete m_bar;
        delete m_source;
        delete m_pager;
        m_bar = m_pager = nullptr;
        m_source = nullptr;
        m_panel = m_failure ? new PreviewUnavailable(QStringLiteral("Couldn’t preview this file"), *m_failure,
                                                     m_inputs.url, {}, this)
                            : new PreviewUnavailable(std::nullopt, QStringLiteral("This file is empty."),
                                                     std::nullopt, {}, this);
        m_panel->show();
        layoutParts();
        return;
    }
    // The bar stands for the whole group of bar, source and pager, which are built together once
    // and reused by later reads. layoutParts() relies on this too.
    if (!m_bar) {
        m_bar = new QWidget(this);
        auto* row = new QHBoxLayout(m_bar);
        row->setContentsMargins(13, 4, 9, 4);
        row->setSpacing(4);
        m_wrap = new ToolIcon(QStringLiteral("arrow.turn.down.left"), QStringLiteral("Wrap lines"), false,
                              m_edit && m_edit->wraps(), false, 12.5, QFont::Medium,
                              [this] {
                                  if (m_edit) m_edit->setWraps(!m_edit->wraps());
                              },
                              m_bar);
        m_wrap->setToggle(true);
        if (isHTML(m_inputs.filename, m_inputs.mime, m_inputs.markdown) || m_inputs.markdown) {
            // The button names the form it leads to, not the one on show.
            const bool rendered = showsPage() || showsRows();
            m_switch = new ToolButton(rendered ? QStringLiteral("Source") : QStringLiteral("Rendered"), std::nullopt,
                                      false, false, [this] { toggleSource(); }, m_bar);
            OptionalTooltip{!rendered          ? QStringLiteral("Show it as it reads")
                            : m_inputs.markdown ? QStringLiteral("Show the Markdown source")
                                                : QStringLiteral("Show the page’s HTML"),
                            false}
                .apply(m_switch);
        }
        m_copy = new ToolButton(QStringLiteral("Copy text"), QStringLiteral("doc.on.doc"), false, false,
                                [this] { copyText(); }, m_bar);
        m_note = new QWidget(m_bar);
        auto* note = new QHBoxLayout(m_note);
        note->setContentsMargins(9, 0, 9, 0);
        note->setSpacing(4);
        note->addStretch(1);
        m_count = barLabel(m_bar);
        if (m_switch) row->addWidget(m_switch);
        row->addWidget(m_wrap);
        m_wrap->setVisible(!showsPage() && !showsRows());
        row->addWidget(m_copy);
        row->addWidget(m_note, 1);
        row->addWidget(m_count);
        m_bar->show();

        m_source = new CodeTextView(this);
        // A reader hears the text by its file's name, as the keys reach it.
        m_source->setAccessibleName(m_inputs.filename);
        m_source->setGround(m_ground);
        m_source->setReadOnly(true);
        m_source->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_source->setLanguage(m_language);
        m_source->show();
        m_finder.text = m_source;
        if (m_edit) {
            m_source->setFontSize(m_edit->textSize());
            m_source->setWraps(m_edit->wraps());
            connect(m_edit, &FileEdit::wrapsChanged, this, [this] {
                m_source->setWraps(m_edit->wraps());
                updateBar();
            });
            connect(m_edit, &FileEdit::textSizeChanged, this, [this] { m_source->setFontSize(m_edit->textSize()); });
            m_sizeFoot = new TextSizeFoot(m_edit, this);
            QPointer<TextFileView> self(this);
            // While this view lives, the place is worked out whenever it is asked for;
            // handOverPlace() replaces this function when the view goes.
            m_edit->readingSpot = [self] { return self ? self->topSpot() : std::nullopt; };
        }

        m_pager = new QWidget(this);
        auto* pager = new QHBoxLayout(m_pager);
        pager->setContentsMargins(158, 4, 13, 4);
        pager->setSpacing(2);
        m_pagerLabel = barLabel(m_pager);
        m_previous = new ToolIcon(QStringLiteral("chevron.left"), QStringLiteral("Previous lines"), false, false,
                                  false, 12.5, QFont::Medium, [this] { goToPage(m_page - 1); }, m_pager);
        m_next = new ToolIcon(QStringLiteral("chevron.right"), QStringLiteral("Next lines"), false, false, false,
                              12.5, QFont::Medium, [this] { goToPage(m_page + 1); }, m_pager);
        pager->addWidget(m_pagerLabel);
        pager->addSpacing(11);
        pager->addWidget(m_previous);
        pager->addWidget(m_next);
        pager->addStretch(1);
    }
    if (showsPage()) {
        if (!m_html) {
            // The stored scroll place is taken out of the session as it is used, so a page made
            // later doesn't jump back to it.
            m_html = new HTMLPage(*m_text, m_inputs.url, this,
                                  m_edit ? std::exchange(m_edit->pageArrival, std::nullopt) : std::nullopt);
            // Queued because the slot deletes the page that sends the signal, which must first
            // have returned from sending it.
            connect(m_html, &HTMLPage::engineFailed, this, &TextFileView::showEngineFailure, Qt::QueuedConnection);
            m_html->show();
            m_finder.web = m_html;
        } else {
            m_html->setHTML(*m_text);
        }
        m_source->hide();
        m_pager->hide();
        updateBar();
        layoutParts();
        return;
    }
    if (showsRows()) {
        // A reload keeps the reader on the row they were at.
        std::optional<FileEdit::Spot> kept;
        // Read before the old rows are deleted below. As in rowArrival, the spot's `line` is a row
        // number.
        if (m_rows && m_rows->topRow()) {
            const int row = *m_rows->topRow();
            kept = FileEdit::Spot{row, m_rows->top() - m_rows->rowFrame(row)->top()};
        }
        delete m_rows;
        m_rows = new MarkdownRows(*m_rowData, m_keys, m_edit, this);
        m_rows->setGround(m_ground);
        connect(m_rows, &MarkdownRows::openRequested, this, &TextFileView::openRequested);
        m_rows->show();
        m_source->hide();
        m_pager->hide();
        updateBar();
        layoutParts();
        // Where the reader lands: the row the editor closed at, else the row
        // of the source line the switch came from, else a phrase's row.
        std::optional<FileEdit::Spot> arrival = kept;
        // Both ways of arriving are used once and then cleared, so a later read doesn't send the
        // reader back there.
        if (!arrival && m_edit && m_edit->leftRow) {
            arrival = m_edit->leftRow(m_keys);
            m_edit->leftRow = nullptr;
        } else if (!arrival && m_edit && m_edit->rowArrival) {
            arrival = m_edit->rowArrival;
            m_edit->rowArrival.reset();
        }
        std::optional<qint64> lit;
        if (!arrival && m_inputs.find && m_reads == 1) {
            const std::vector<qint64> rows = DocSearch::matchingRows(*m_inputs.find, *m_rowData);
            if (!rows.empty()) lit = rows.front();
        }
        QPointer<MarkdownRows> rowsView(m_rows);
        const std::optional<QString> phrase = m_inputs.find;
        // Waits for the event loop, so the rows have taken their new geometry before they scroll.
        // Another read may replace them in the meantime, hence the guarded pointer.
        QTimer::singleShot(0, this, [rowsView, arrival, lit, phrase] {
            if (!rowsView) return;
            if (arrival) rowsView->showRow(arrival->line, arrival->y);
            else if (lit) rowsView->revealRow(int(*lit), phrase);
        });
        return;
    }
    if (m_rows) m_rows->hide();
    m_source->show();
    // The editor's place wins over the page found for a phrase.
    std::optional<FileEdit::Spot> spot;
    if (m_edit && m_reads == 1) {
        spot = m_edit->leftSpot;
        // The spot's line counts from 1; the clamp covers a file that has lost lines since the
        // place was noted.
        if (spot) m_page = std::clamp((spot->line - 1) / pageSize, 0, pageCount() - 1);
    }
    // The phrase a search opened the file for is lit until the next click.
    if (m_reads == 1 && m_inputs.find && !spot && !m_litShown) {
        // Keeps a further build during the same read from lighting the phrase again once a click
        // has put it out.
        m_litShown = true;
        m_lit = m_inputs.find;
        QPointer<TextFileView> self(this);
        afterNextClick([self] {
            if (!self || !self->m_lit) return;
            self->m_lit.reset();
            self->showMatches();
        });
    }
    updateBar();
    layoutParts();
    showPage(spot, m_reads > 1);
}

// Puts the lines of m_page into the source view and brings numbers, pager and marks along. Then it
// restores the scroll position if `keepPlace` is set, or else goes to the spot, the lit phrase or
// the top, in that order.
void TextFileView::showPage(std::optional<FileEdit::Spot> spot, bool keepPlace)
{
    if (!m_source) return;
    const int start = std::min(int(m_lines.size()), m_page * pageSize);
    const int end = std::min(int(m_lines.size()), start + pageSize);
    const QString text = m_lines.mid(start, end - start).join(u'\n');
    // Both values are read before the text is set, which would reset them.
    const int vertical = m_source->verticalScrollBar()->value();
    const int horizontal = m_source->horizontalScrollBar()->value();
    // Text that hasn't changed is left alone, so the reader's selection survives a read that
    // brought nothing new.
    if (text != m_source->text()) m_source->setPlainText(text);
    m_source->ruler()->setFirstNumber(start + 1);
    m_source->recolour();
    // Set before layoutParts(), which leaves room for the pager according to whether it is hidden.
    m_pager->setVisible(pageCount() >= 2);
    m_pagerLabel->setText(pagerText());
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < pageCount() - 1);
    layoutParts();
    // Has to follow the new text, and to come before `place` copies m_litRange, which is worked
    // out here.
    showMatches();
    if (keepPlace) {
        // A file read again keeps the reader where they were.
        m_source->verticalScrollBar()->setValue(vertical);
        m_source->horizontalScrollBar()->setValue(horizontal);
        return;
    }
    // The place waits for the view's size when it has none yet.
    QPointer<CodeTextView> source(m_source);
    const auto place = [source, spot, start, end, lit = m_litRange] {
        if (!source) return;
        if (spot) source->scrollToLine(std::clamp(spot->line - 1 - start, 0, std::max(end - start - 1, 0)), spot->y - 4.4);
        else if (lit) source->scrollToThird(lit->first);
        else source->verticalScrollBar()->setValue(0);
        source->horizontalScrollBar()->setValue(0);
    };
    if (m_source->window()->isVisible() && m_source->viewport()->height() > 0) place();
    else QTimer::singleShot(0, m_source, place);
}

// Used by the pager's buttons and the find. Any number will do, as it is clamped, and staying on
// the same page does nothing, so the scroll position is kept.
void TextFileView::goToPage(int page)
{
    const int clamped = std::clamp(page, 0, pageCount() - 1);
    if (clamped == m_page) return;
    m_page = clamped;
    showPage(std::nullopt, false);
}

QString TextFileView::pagerText() const
{
    const QLocale locale;
    const int first = m_page * pageSize + 1;
    // The last page may be short, so its end is capped at the number of lines.
    const int last = std::min((m_page + 1) * pageSize, int(m_lines.size()));
    return QStringLiteral("Lines %1–%2 of %3%4")
        .arg(first)
        .arg(last)
        .arg(locale.toString(m_lines.size()))
        .arg(m_truncated ? QStringLiteral("+") : QString());
}

QString TextFileView::lineCountText() const
{
    if (m_truncated) return QLocale().toString(m_lines.size()) + QStringLiteral("+ lines");
    return m_lines.size() == 1 ? QStringLiteral("1 line") : QLocale().toString(m_lines.size()) + QStringLiteral(" lines");
}

// Tells whether renderMarkdown() left something out. It counts breaks, one fewer than lines: 1499
// breaks are 1500 lines, all rendered, while 1500 breaks are 1501 lines, one too many.
bool TextFileView::isMarkdownCut(const QString& text)
{
    return text.size() > 100000 || text.count(u'\n') >= 1500;
}

// Gives nothing when the whole file is shown. Rendered Markdown can be cut although the file was
// read whole, and its source then carries no note.
std::optional<QString> TextFileView::cutNote() const
{
    const bool rendered = showsRows();
    if (!m_truncated && !(rendered && m_text && isMarkdownCut(*m_text))) return std::nullopt;
    return rendered ? QStringLiteral("Showing the first 1,500 lines / 100 KB.")
                    : QStringLiteral("Showing the first 256 KB.");
}

// Sets the bar from the current state, so it can be called after any change and does nothing
// before the bar exists.
void TextFileView::updateBar()
{
    if (!m_bar) return;
    m_wrap->setActive(m_edit && m_edit->wraps());
    m_copy->setTitle(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy text"));
    m_copy->setSymbol(m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_count->setText(lineCountText());
    auto* note = static_cast<QHBoxLayout*>(m_note->layout());
    // Taking an item out of a layout deletes neither it nor its widget, so both are deleted here;
    // the stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = note->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    note->addStretch(1);
    if (const std::optional<QString> cut = cutNote()) {
        auto* text = new CutText(*cut, m_note);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        note->addWidget(text, 1);
        auto* open = new NoteLink(QStringLiteral("Open the complete file"), m_note);
        connect(open, &QPushButton::clicked, this, &TextFileView::openFile);
        note->addWidget(open);
    }
}

void TextFileView::openFile()
{
    // A type with no application of its own here goes to the desktop's
    // opener rather than nowhere.
    OpenWith::open(m_inputs.url, OpenWith::defaultApp(m_inputs.url));
}

// Copies all the text that was read, not just the page on show; for a cut file that is the piece
// up to the read limit.
void TextFileView::copyText()
{
    if (!m_text) return;
    QApplication::clipboard()->setText(*m_text);
    // Reads the clipboard back, so the button says "Copied" only if the text really arrived there.
    m_copied = QApplication::clipboard()->text() == *m_text;
    // Starting a running timer begins its time anew, so a second click keeps the word up for the
    // full 1.5 seconds.
    m_copiedReset.start();
    updateBar();
}

// The line at the top of the source, counted from 1 over the whole text, and where its top lies.
// Without a source view or text there is no place to give.
std::optional<FileEdit::Spot> TextFileView::topSpot() const
{
    if (!m_source || m_source->document()->isEmpty()) return std::nullopt;
    const int line = m_source->lineAt(4.4);
    return FileEdit::Spot{m_page * pageSize + line + 1, m_source->lineTop(line) + 4.4};
}

// Places the parts by hand, as there is no layout on the view itself. It must be called whenever a
// part is made, shown or hidden.
void TextFileView::layoutParts()
{
    if (m_panel) m_panel->setGeometry(rect());
    if (!m_bar) return;
    const int bar = 44;
    // Asks isHidden() because isVisible() is also false while the window isn't shown yet, and the
    // pager would then get no room.
    const int pager = m_pager && !m_pager->isHidden() ? 40 : 0;
    m_bar->setGeometry(0, 0, width(), bar);
    m_source->setGeometry(0, bar, width(), std::max(height() - bar - pager, 0));
    if (m_html) m_html->setGeometry(0, bar, width(), std::max(height() - bar, 0));
    if (m_rows) m_rows->setGeometry(0, bar, width(), std::max(height() - bar, 0));
    if (m_sizeFoot) {
        // Only the source view has a text size to change.
        m_sizeFoot->control()->setVisible(m_source->isVisible() && !showsPage() && !showsRows());
        // The scroll bar's width is taken off the right, so the control doesn't cover it.
        m_sizeFoot->place(m_source->geometry().adjusted(0, 0, -m_source->verticalScrollBar()->width(), 0));
    }
    if (m_findBar) {
        const QSize size = m_findBar->sizeHint();
        // Sits 13 in from the right edge and 13 below the bar. It is raised each time because a
        // page or rows made after it would otherwise lie on top.
        m_findBar->setGeometry(width() - size.width() - 13, bar + 13, size.width(), 44);
        m_findBar->raise();
    }
    if (m_pager) m_pager->setGeometry(0, height() - pager, width(), pager);
}

void TextFileView::resizeEvent(QResizeEvent*)
{
    layoutParts();
}

void TextFileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_ground);
    if (m_bar) painter.fillRect(QRectF(0, 43.5, width(), 0.5), QColor(0, 0, 0, 18));
    if (m_pager && !m_pager->isHidden())
        painter.fillRect(QRectF(0, m_pager->y(), width(), 1), QColor(0, 0, 0, 18));
}

// The colour is also kept for the source and rows that buildShown() makes later.
void TextFileView::setGround(const QColor& ground)
{
    m_ground = ground;
    if (m_source) m_source->setGround(ground);
    if (m_rows) m_rows->setGround(ground);
    update();
}

} // namespace corbelia
