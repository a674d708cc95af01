// The coworker's diagnostics for driver runs: what the drawing tally sees on
// a PDF's pages, and the coworker's view of the screen written to files.
#include "coworker/Coworker.h"

#include "canvas/model/CanvasModel.h"
#include "coworker/engine/CoworkerFiles.h"
#include "coworker/engine/CoworkerPrompt.h"
#include "coworker/engine/ScreenGrab.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "platform/Log.h"
#include "search/WorkspaceIndex.h"
#include "viewers/Viewer.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>
#include <algorithm>

namespace corbelia {

namespace {

// Gives nothing for a missing word or one that is not wholly a number, such as "12a", so callers
// can supply their own default.
std::optional<int> number(const QStringList& words, qsizetype at)
{
    if (at >= words.size()) return std::nullopt;
    bool ok = false;
    const int n = words.at(at).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Counts UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two.
qsizetype visibleCharacters(const QString& text)
{
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

// Quotes inside a title are escaped to keep the list's borders readable: the title a "b" becomes
// ["a \"b\""], and no titles give [].
QString quotedList(const QStringList& titles)
{
    QStringList quoted;
    for (QString title : titles) quoted << u'"' + title.replace(u'"', QStringLiteral("\\\"")) + u'"';
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// Reads like "item X, page 3 of 12, words go along". The selection is printed in full, but of the
// screen's words only whether they are sent.
QString describe(const std::optional<ScreenFocus>& screen)
{
    if (!screen) return QStringLiteral("none");
    QString out = QStringLiteral("item ") + screen->itemID;
    if (screen->page) out += QStringLiteral(", page ") + QString::number(*screen->page);
    if (screen->pageCount) out += QStringLiteral(" of ") + QString::number(*screen->pageCount);
    if (screen->selection) out += QStringLiteral(", selection \"") + *screen->selection + u'"';
    out += screen->words ? QStringLiteral(", words go along") : QStringLiteral(", words stay");
    return out;
}

// QSaveFile replaces the target only at commit, so a failure leaves an earlier file as it was, and
// the caller is not told.
void writeQuietly(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(bytes);
    file.commit();
}

} // namespace

// The words are the item's id, then optionally the first and last page. The list must not be
// empty, as the id is read without a check.
void Coworker::logDrawnPages(const QStringList& words) const
{
    Library& library = Library::shared();
    const std::optional<Node> node = library.node(words.first());
    const std::optional<QString> path = node ? library.url(*node) : std::nullopt;
    const std::unique_ptr<CoworkerFiles::PdfPages> pdf = path ? CoworkerFiles::PdfPages::open(*path) : nullptr;
    if (!pdf) return;
    const QString whole = WorkspaceIndex::pageText(node->id).value_or(QString());
    const QHash<int, QString> texts = CoworkerPrompt::pagesByNumber(whole);
    const int first = std::max(number(words, 1).value_or(1), 1);
    const std::optional<int> asked = number(words, 2);
    // With only an id, a PDF of 200 pages is tallied from 1 to 80. A last page before the first is
    // raised to it, so 5 and 3 tally page 5 alone.
    const int last = std::max(std::min(asked.value_or(80), pdf->count()), first);
    // Gathered once for the whole PDF, because whether a mark repeats cannot be told from a single
    // page.
    const QSet<qint64> alike = CoworkerFiles::repeatedMarks(*pdf);
    log(QStringLiteral("coworker-drawn: %@ drawn on many pages alike: %d marks"), node->title, int(alike.size()));
    // The second limit matters when the first page lies past the end: asking for page 50 of 12
    // makes last 50, and the limit of 12 then runs no page.
    for (int page = first; page <= std::min(last, pdf->count()); ++page) {
        // Text without page numbers stands in whole for every page; where other pages are
        // numbered, a page missing among them counts as having no text.
        const QString text = texts.contains(page) ? texts.value(page) : texts.isEmpty() ? whole : QString();
        const CoworkerFiles::Drawn drawn = pdf->tally(page);
        const bool seen = CoworkerFiles::pageIsDrawn(drawn, text, alike);
        // Gives the marks not repeated across pages over all marks, so "3/5" means two of five
        // were discounted.
        const auto share = [&alike](const QList<qint64>& marks) {
            return QString::number(CoworkerFiles::countNotAlike(marks, alike)) + u'/' + QString::number(marks.size());
        };
        log(QStringLiteral("coworker-drawn: %@ p%d: %d words-chars, pictures %@, small %@, slanted %@, %d paths -> %@"),
            node->title, page, int(visibleCharacters(text)), share(drawn.pictures), share(drawn.small),
            share(drawn.slanted), drawn.paths, seen ? QStringLiteral("SEEN") : QStringLiteral("read"));
    }
}

void Coworker::dumpScreen() const
{
    const QString shots = qEnvironmentVariable("CORBELIA_SHOT_DIR");
    const QString folder = shots.isEmpty() ? CoworkerRunner::coworkerFolder() : shots;
    // Made first because QSaveFile does not create missing folders.
    QDir().mkpath(folder);
    Library& library = Library::shared();
    CanvasModel* canvas = m_model.data();
    std::optional<Node> item = Viewer::shared().node();
    // An item in the viewer comes before the canvas's open page, and that before its open link.
    if (!item && canvas) item = canvas->openPage() ? canvas->openPage() : canvas->openLink();

    QStringList titles;
    for (const QString& id : m_context)
        if (const std::optional<Node> node = library.node(id)) titles << node->title;
    const ScreenGrab& grab = ScreenGrab::shared();
    // A fixed question makes the logged route depend on the screen rather than on what was typed.
    const QString question = QStringLiteral("help me answer 1a");
    const CoworkerRunner::Route route = CoworkerRunner::route(question, 0, m_screen.has_value());
    CoworkerPrompt::Request request;
    // An open item sets the folder by its own parent, even when the canvas stands in another; the
    // canvas's folder counts only with no item open.
    if (item)
        request.folder = item->parentID ? std::optional<QString>(*item->parentID) : std::nullopt;
    else if (canvas)
        request.folder = canvas->folderID();
    request.pointed = m_context;
    request.item = item;
    request.focus = m_screen;
    const QString text = QStringLiteral("chips: ") + quotedList(titles) + QStringLiteral("\nscreen: ") + describe(m_screen) +
                         QStringLiteral("\ngrab: ") + (grab.image() ? grab.describe(*grab.image()) : QStringLiteral("none")) +
                         QStringLiteral("\nroute for \"") + question + QStringLiteral("\": ") + route.model + u' ' +
                         route.effort + QStringLiteral("\n\n") + CoworkerPrompt::context(request).text;
    writeQuietly(folder + QStringLiteral("/coworker-dump.txt"), text.toUtf8());
    // The text is already written by now, so a dump without a grab still reports "grab: none". A
    // picture from an earlier dump stays in the folder untouched.
    if (!grab.image()) return;
    // Whole or not at all, as the text: a reader never meets half a picture.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (grab.image()->save(&buffer, "PNG")) writeQuietly(folder + QStringLiteral("/coworker-screen.png"), png);
}

} // namespace corbelia
