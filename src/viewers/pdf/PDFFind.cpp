/*
 * Runs a phrase search on a worker queue and turns what it finds into numbered, coloured matches
 * in the page view. Opening or a changed phrase starts a short timer; when it fires, search()
 * clears the old results and queues searchFile(), whose matches are posted one by one to the main
 * thread as found() calls, followed by finish(). m_searchID and m_searchRunning decide whether a
 * posted result still counts, so a late one from an abandoned search is dropped. Match numbers
 * start at 1, and an m_current of 0 means no match is current.
 */
#include "viewers/pdf/PDFFind.h"

#include "interface/Motion.h"
#include "platform/SerialQueue.h"
#include "media/PDFPageText.h"
#include "viewers/pdf/PDFPagesView.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

namespace corbelia {

PDFFind::PDFFind()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("corbelia.pdf-find")))
{
}

PDFFind::~PDFFind()
{
    // Set before the queue is let go, so a running search sees it at its next page or box.
    if (m_cancel) m_cancel->store(true);
    m_queue.reset();
}

void PDFFind::setView(PDFPagesView* view)
{
    m_view = view;
}

PDFPagesView* PDFFind::view() const
{
    return m_view;
}

void PDFFind::setCount(int count)
{
    if (m_count == count) return;
    m_count = count;
    Q_EMIT changed();
}

void PDFFind::setCurrent(int current)
{
    if (m_current == current) return;
    m_current = current;
    Q_EMIT changed();
}

void PDFFind::setQuery(const QString& query)
{
    if (m_query == query) return;
    m_query = query;
    Q_EMIT changed();
    // The bar searches again whenever the phrase changes while it is open.
    if (m_isOpen) scheduleSearch();
}

void PDFFind::open()
{
    if (!m_view || !m_view->document()) return;
    // Text picked in the view becomes the phrase if it is not blank and has at most 200 characters
    // once trimmed; line breaks turn into spaces.
    if (const std::optional<PDFSelection>& picked = m_view->currentSelection()) {
        const QString trimmed = picked->text.trimmed();
        if (!trimmed.isEmpty() && trimmed.size() <= 200 && trimmed != m_query) {
            QString joined = trimmed;
            joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
            m_query = joined;
        }
    }
    // Rises even when the bar is already open, so a repeated request to find still shows as a
    // change.
    ++m_focusTurn;
    if (!m_isOpen) {
        m_isOpen = true;
        Q_EMIT changed();
        scheduleSearch();
    } else {
        Q_EMIT changed();
    }
    checkText();
}

void PDFFind::scheduleSearch()
{
    // Each call replaces the waiting timer, so keys typed less than 120 ms apart lead to one
    // search, after the last of them.
    if (m_pending) {
        m_pending->stop();
        m_pending->deleteLater();
    }
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    connect(m_pending, &QTimer::timeout, this, [this] {
        // Cleared before searching, so searchPending() is already false when search() emits
        // changed().
        m_pending->deleteLater();
        m_pending = nullptr;
        search();
    });
    m_pending->start(120);
}

void PDFFind::stopFinding()
{
    // Doesn't wait for the worker: it holds its own share of the flag and ends when it next looks.
    // Clearing m_searchRunning makes found() and finish() ignore what it has already posted.
    if (m_cancel) m_cancel->store(true);
    m_cancel.reset();
    m_searchRunning = false;
}

void PDFFind::search()
{
    stopFinding();
    m_matches.clear();
    m_count = 0;
    m_current = 0;
    m_finished = false;
    if (m_view) m_view->setHighlightedSelections({});
    Q_EMIT changed();
    const QString trimmed = m_query.trimmed();
    // A blank phrase or a closed bar stops here, with the old matches and highlights already gone.
    if (!m_isOpen || trimmed.isEmpty() || !m_view || !m_view->document()) return;
    const std::shared_ptr<PDFDocument>& document = m_view->document();
    m_searched = document;
    m_searchRunning = true;
    const int id = ++m_searchID;
    // A new flag for each search: the old one stays set for the old worker while this search
    // starts unset.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    const QString path = document->path;
    QPointer<PDFFind> self(this);
    m_queue->async([self, id, cancel, path, trimmed] {
        auto post = [&](std::function<void(PDFFind&)> work) {
            // Posted to the application object because this one may be destroyed meanwhile; the
            // QPointer is tested on the main thread, where the work runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, work = std::move(work)] {
                    if (self) work(*self);
                },
                Qt::QueuedConnection);
        };
        int held = 0;
        searchFile(
            path, trimmed,
            [&](const PDFSelection& selection) {
                post([id, selection](PDFFind& find) { find.found(id, selection); });
                // The 1000th match is still posted, then the false answer ends searchFile().
                return ++held < cap;
            },
            cancel.get());
        post([id](PDFFind& find) { find.finish(id); });
    });
}

void PDFFind::searchFile(const QString& path, const QString& phrase,
                         const std::function<bool(const PDFSelection&)>& found, const std::atomic<bool>* cancel)
{
    // A copy of its own: the shown document's pages belong to the main thread.
    const std::unique_ptr<Poppler::Document> copy = Poppler::Document::load(path);
    // A file that can't be loaded or is locked gives no matches, and the search still finishes
    // normally.
    if (!copy || copy->isLocked()) return;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    for (int index = 0; index < copy->numPages() && !cancelled(); ++index) {
        const std::unique_ptr<Poppler::Page> page = copy->page(index);
        if (!page) continue;
        const QList<QRectF> boxes = page->search(phrase, Poppler::Page::IgnoreCase | Poppler::Page::IgnoreDiacritics);
        for (const QRectF& box : boxes)
            if (cancelled() || !found(PDFSelection{index, {box}, phrase, std::nullopt})) return;
    }
}

void PDFFind::found(int search, const PDFSelection& match)
{
    if (!m_isOpen || search != m_searchID || !m_searchRunning) return;
    if (static_cast<int>(m_matches.size()) >= cap) return;
    PDFSelection selection = match;
    selection.color = matchColor();
    m_matches.push_back(selection);
    m_count = static_cast<int>(m_matches.size());
    Q_EMIT changed();
    // The first match at or after the reading page becomes current as soon as it arrives. With the
    // reader on page 4 and matches on pages 2, 3 and 4, the third is selected, as its index 3 + 1
    // reaches 4.
    if (m_current == 0 && selection.hasPage() && selection.page + 1 >= readingPage())
        select(m_count);
    else
        refreshSoon();
    // A full list ends the search here; the finish() the worker posts later finds m_searchRunning
    // false and does nothing.
    if (static_cast<int>(m_matches.size()) >= cap) finish(search);
}

void PDFFind::finish(int search)
{
    if (search != m_searchID || !m_searchRunning) return;
    stopFinding();
    m_finished = true;
    Q_EMIT changed();
    // Still none current means that every match lies before the reading page, so the choice wraps
    // round to the first.
    if (m_current == 0 && !m_matches.empty())
        select(1);
    else
        refreshHighlights();
}

void PDFFind::refreshSoon()
{
    // Matches that arrive within the 200 ms share one repaint instead of causing one each.
    if (m_lightPending) return;
    m_lightPending = true;
    QTimer::singleShot(200, this, [this] {
        m_lightPending = false;
        refreshHighlights();
    });
}

void PDFFind::refreshHighlights()
{
    if (!m_isOpen || !m_view) return;
    m_view->setHighlightedSelections({});
    m_view->setHighlightedSelections(m_matches);
}

void PDFFind::select(int n)
{
    if (n < 1 || n > static_cast<int>(m_matches.size()) || !m_view) return;
    // The old current match gets the plain colour back before m_current moves on, while its number
    // is still known.
    if (m_current >= 1 && m_current <= static_cast<int>(m_matches.size()))
        m_matches[static_cast<size_t>(m_current - 1)].color = matchColor();
    m_current = n;
    m_matches[static_cast<size_t>(n - 1)].color = currentColor();
    Q_EMIT changed();
    refreshHighlights();
    reveal(*m_view, m_matches[static_cast<size_t>(n - 1)]);
}

void PDFFind::step(int delta)
{
    if (m_count < 1) return;
    int n = 0;
    // With no current match, the step starts from the reading page. On page 5 with matches on
    // pages 2 and 3, a step back takes the second, the last one before page 5; a step forward
    // finds none from page 5 on and wraps to the first.
    if (m_current == 0 && !m_searched.expired()) {
        const int r = readingPage();
        const auto pageOf = [](const PDFSelection& s) { return s.hasPage() ? s.page + 1 : 0; };
        if (delta < 1) {
            for (int i = m_count - 1; i >= 0 && n == 0; --i)
                if (pageOf(m_matches[static_cast<size_t>(i)]) < r) n = i + 1;
            if (n == 0) n = m_count;
        } else {
            for (int i = 0; i < m_count && n == 0; ++i)
                if (pageOf(m_matches[static_cast<size_t>(i)]) >= r) n = i + 1;
            if (n == 0) n = 1;
        }
    } else {
        const int c = std::max(m_current, 1);
        // The remainder of a negative number is negative in C++, so m_count is added before the
        // second one. Of 5 matches, a step back from 1 gives (-1 + 5) % 5 + 1 = 5, and a step on
        // from 5 gives 1.
        n = (((c - 1 + delta) % m_count) + m_count) % m_count + 1;
    }
    select(n);
}

void PDFFind::reveal(PDFPagesView& view, const PDFSelection& selection)
{
    if (!selection.hasPage()) {
        view.goToSelection(selection);
        return;
    }
    const QRectF m = view.convertRectFromPage(selection.bounds(), selection.page);
    const QRectF v(0, 0, view.width(), view.height());
    // 12% of the height, but at most 52.8: a view 300 high keeps 36 clear at the top and bottom,
    // one 600 high keeps 52.8.
    const double margin = std::min(v.height() * 0.12, 52.8);
    if (v.adjusted(0, margin, 0, -margin).contains(m)) return;
    const QPointF origin = view.origin();
    // The match's centre lands a third of the way down: in a view 600 high with origin 1000, a
    // centre at 900 gives 1700, which puts it at 200. constrain() has the last word.
    const double y = origin.y() + m.center().y() - v.height() / 3.0;
    double x = origin.x();
    if (m.left() < v.left() || m.right() > v.right()) x = origin.x() + m.center().x() - v.width() / 2.0;
    view.scrollTo(view.constrain(QPointF(x, y)));
}

void PDFFind::close()
{
    if (!m_isOpen) return;
    if (m_pending) {
        m_pending->stop();
        m_pending->deleteLater();
        m_pending = nullptr;
    }
    stopFinding();
    std::optional<PDFSelection> kept;
    // Copied before the list is cleared, so that the current match can stay behind as the ordinary
    // selection.
    if (m_current >= 1 && m_current <= static_cast<int>(m_matches.size()))
        kept = m_matches[static_cast<size_t>(m_current - 1)];
    m_matches.clear();
    m_count = 0;
    m_current = 0;
    m_isOpen = false;
    Q_EMIT changed();
    if (m_view) {
        m_view->setHighlightedSelections({});
        if (kept) {
            // Without a colour of its own it is painted in the selection colour.
            kept->color.reset();
            m_view->setCurrentSelection(kept);
        }
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void PDFFind::reset()
{
    if (m_pending) {
        m_pending->stop();
        m_pending->deleteLater();
        m_pending = nullptr;
    }
    stopFinding();
    m_matches.clear();
    // Worked out before the fields are zeroed, so that resetting an idle finder emits nothing.
    const bool changes = m_count != 0 || m_current != 0 || m_isOpen;
    m_count = 0;
    m_current = 0;
    m_isOpen = false;
    if (changes) Q_EMIT changed();
}

void PDFFind::checkText()
{
    if (!m_view || !m_view->document()) return;
    const std::shared_ptr<PDFDocument>& document = m_view->document();
    if (m_textCheckedSet && m_textChecked.lock() == document) return;
    m_textChecked = document;
    m_textCheckedSet = true;
    if (m_noText) {
        m_noText = false;
        Q_EMIT changed();
    }
    if (document->path.isEmpty()) return;
    const QString path = document->path;
    // Held weakly so the worker never keeps the document alive or becomes the one to destroy it.
    std::weak_ptr<PDFDocument> tested = document;
    QPointer<PDFFind> self(this);
    QThreadPool::globalInstance()->start([self, path, tested] {
        const bool text = hasText(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, tested, text] {
                if (!self) return;
                const std::shared_ptr<PDFDocument> still = tested.lock();
                // An answer about a document that has been closed or replaced since is dropped.
                if (!still || self->m_textChecked.lock() != still) return;
                if (self->m_noText != !text) {
                    self->m_noText = !text;
                    Q_EMIT self->changed();
                }
            },
            Qt::QueuedConnection);
    });
}

bool PDFFind::hasText(const QString& path)
{
    const PDFPageText layer(path);
    // An unreadable file counts as having text, so noText() is not raised without evidence. The
    // loop stops at the first page with characters, so only a file without any is read to its end.
    if (!layer.isOpen()) return true;
    for (int index = 0; index < layer.pageCount(); ++index)
        if (!layer.text(index).isEmpty()) return true;
    return false;
}

} // namespace corbelia
