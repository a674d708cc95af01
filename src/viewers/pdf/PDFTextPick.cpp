#include "viewers/pdf/PDFTextPick.h"

#include "library/ReaderTrials.h"
#include "media/PDFRender.h"
#include "platform/Log.h"

#include <poppler-qt6.h>

#include <cmath>
#include <limits>

namespace corbelia::PDFTextPick {

namespace {

// Read on the main thread at a press or a highlighter sweep: a page of
// endless drawing, whose words poppler would list for minutes, has none to
// pick (none at all past the budget).
std::optional<std::vector<Word>> listed(Poppler::Page& page)
{
    const auto boxes = PDFRender::textWithin(page, pickBudget);
    if (!boxes) return std::nullopt;
    std::vector<Word> list;
    list.reserve(boxes->size());
    for (size_t i = 0; i < boxes->size(); ++i) {
        const Poppler::TextBox& box = *(*boxes)[i];
        const bool goesOn = i + 1 < boxes->size() && box.nextWord() == (*boxes)[i + 1].get();
        list.push_back({box.boundingBox(), box.text(), box.hasSpaceAfter(), goesOn});
    }
    return list;
}

} // namespace

std::vector<Word> words(Poppler::Page& page)
{
    return listed(page).value_or(std::vector<Word>());
}

std::shared_ptr<const std::vector<Word>> PageWords::of(const std::shared_ptr<PDFDocument>& document, int page)
{
    if (m_read.lock() != document) {
        m_pages.clear();
        m_order.clear();
        m_read = document;
    }
    if (const auto found = m_pages.find(page); found != m_pages.end()) return found->second;
    auto list = std::make_shared<std::vector<Word>>();
    if (document && document->document && page >= 0 && page < document->document->numPages())
        // Read for the viewer the person opened, even on a file that ended
        // the process before; marked, so that should it do so again the
        // background readers leave the file alone.
        if (const ReaderTrials::Trial trial = ReaderTrials::mark(document->path);
            const std::unique_ptr<Poppler::Page> read = document->document->page(page)) {
            if (std::optional<std::vector<Word>> found = listed(*read)) *list = std::move(*found);
            else log(QStringLiteral("pdf: the words of page %@ take longer than %@ ms to list; it has none to pick"),
                     QString::number(page + 1), QString::number(pickBudget.count()));
        }
    if (m_order.size() >= kept) {
        m_pages.erase(m_order.front());
        m_order.pop_front();
    }
    m_pages.emplace(page, list);
    m_order.push_back(page);
    return list;
}

std::optional<size_t> nearest(const std::vector<Word>& words, const QPointF& point)
{
    std::optional<size_t> best;
    double distance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < words.size(); ++i) {
        const QRectF& box = words[i].box;
        if (box.contains(point)) return i;
        const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
        const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
        // A word on the same line is nearer than one above or below.
        const double d = std::hypot(dx, dy * 4);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

PDFSelection between(int page, const std::vector<Word>& words, const QPointF& from, const QPointF& to)
{
    PDFSelection selection;
    const std::optional<size_t> a = nearest(words, from);
    const std::optional<size_t> b = nearest(words, to);
    if (!a || !b) return selection;
    const bool still = std::hypot(to.x() - from.x(), to.y() - from.y()) < 2;
    if (still && !words[*a].box.contains(from)) return selection;
    selection.page = page;
    const size_t lo = std::min(*a, *b);
    const size_t hi = std::max(*a, *b);
    for (size_t i = lo; i <= hi; ++i) selection.boxes.push_back(words[i].box);
    selection.text = joined(words, lo, hi);
    return selection;
}

QString joined(const std::vector<Word>& words, size_t from, size_t to)
{
    QString text;
    for (size_t i = from; i <= to && i < words.size(); ++i) {
        const Word& word = words[i];
        text += word.text;
        if (i == to || i + 1 == words.size()) break;
        const Word& next = words[i + 1];
        // The next word starts a new line when it begins below this one's middle.
        if (next.box.top() > word.box.center().y()) text += QLatin1Char('\n');
        else if (word.spaceAfter) text += QLatin1Char(' ');
    }
    return text;
}

} // namespace corbelia::PDFTextPick
