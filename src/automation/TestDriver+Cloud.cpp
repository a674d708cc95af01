/*
 * Runs the `cloudlink` verb, which imports files and logs how long they take to appear. The verb
 * starts the import on the shown canvas or in the library, then leaves the returned ids to a
 * CloudImportWatch that outlives the call. The watch moves through stages: it notes the first
 * imported card on the canvas, waits until all ids have nodes, gathers the files beneath them
 * once, and then reports picture counts at intervals. Its times are measured from the same start,
 * taken just before the import.
 */
#include "automation/TestDriver.h"

#include "automation/PerfMeter.h"

#include "canvas/model/CanvasModel.h"
#include "library/CloudFiles.h"
#include "library/Library.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace corbelia {

namespace {

// `start` must come from monotonicSeconds(), the clock it is subtracted from.
int millisecondsSince(double start)
{
    return static_cast<int>((monotonicSeconds() - start) * 1000);
}

// Walks depth first and adds files only: a folder stands for the files below it, and an id without
// a node adds nothing.
void collectFileIDs(const QString& id, QStringList& into, const Library& library)
{
    const std::optional<Node> node = library.node(id);
    if (!node) return;
    if (node->kind == NodeKind::file) {
        into << id;
        return;
    }
    for (const Node& child : library.children(id)) collectFileIDs(child.id, into, library);
}

struct CloudFileState {
    bool hasPicture = false;
    bool cloudOnly = false;
};

// An id without a node, or a node without a file, gives false for both answers.
CloudFileState cloudFileState(const QString& id, const Library& library)
{
    const std::optional<Node> node = library.node(id);
    const std::optional<QString> file = node ? library.url(*node) : std::nullopt;
    if (!file) return {};
    CloudFileState state;
    state.cloudOnly = isDataless(*file);
    state.hasPicture = QFileInfo::exists(library.thumbURL(id));
    // A local file with no thumbnail on disk still counts as pictured when its type is image/ or
    // text/. A dataless file needs the thumbnail, since this branch leaves it out.
    if (!state.hasPicture && !state.cloudOnly) {
        const QString mime = node->mime ? QString(*node->mime) : QString();
        state.hasPicture = mime.startsWith(u"image/") || mime.startsWith(u"text/");
    }
    return state;
}

CanvasModel* shownCanvas()
{
    return TestDriver::canvas ? TestDriver::canvas() : nullptr;
}

// How an import settles: a pass every 20 ms until the items have their
// nodes, their first card shows and every file has its picture, or 30
// seconds have passed; a count line every 25th pass once they are written.
class CloudImportWatch : public QObject {
public:
    CloudImportWatch(QStringList ids, Library& library, double start)
        : QObject(&library)
        , m_ids(std::move(ids))
        , m_library(&library)
        , m_start(start)
    {
        // Single-shot, and armed again by pause() at the end of a pass: a slow pass delays the
        // next one instead of letting them pile up.
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &CloudImportWatch::nextPass);
        // Pass 0 runs at once, inside the constructor, so what the import has already done is
        // logged without a 20 ms delay.
        runPass();
    }

private:
    void nextPass()
    {
        // 1500 passes of 20 ms make 30 seconds, or more when the passes themselves take time. An
        // import whose nodes never all appear ends here without a counts line.
        if (++m_pass >= 1500) return deleteLater();
        runPass();
    }

    void runPass()
    {
        const QString at = QString::number(millisecondsSince(m_start)) + QStringLiteral(" ms");
        // Compares with the imported ids themselves, so a card for a file inside an imported
        // folder does not count as the first card.
        if (!m_firstSeen)
            if (CanvasModel* canvas = shownCanvas())
                for (const DrawnCard& card : canvas->cards())
                    if (m_ids.contains(card.node.id)) {
                        m_firstSeen = true;
                        log(QStringLiteral("TestDriver cloudlink: first card on the canvas at ") + at);
                        break;
                    }
        if (!m_written) {
            // all_of is true for an empty list, so without the first test an import that returned
            // no ids would be logged as written.
            const bool all = !m_ids.isEmpty() && std::all_of(m_ids.begin(), m_ids.end(), [this](const QString& id) {
                return m_library->node(id).has_value();
            });
            if (!all) return pause();
            // Gathered once, when m_written turns true; files that join an imported folder later
            // are not in the counts.
            for (const QString& id : m_ids) collectFileIDs(id, m_files, *m_library);
            m_written = true;
            log(QStringLiteral("TestDriver cloudlink: ") + QString::number(m_ids.size()) +
                QStringLiteral(" cards written (") + QString::number(m_files.size()) + QStringLiteral(" files) at ") +
                at);
        }
        // Counts are taken at passes 0, 25, 50 and so on, about every half second. Items written
        // at pass 30 get their first counts at pass 50.
        if (m_pass % 25 != 0) return pause();
        if (!report()) pause();
    }

    // The counts line; true when it was the last.
    bool report()
    {
        QSet<QString> inView;
        if (CanvasModel* canvas = shownCanvas())
            for (const DrawnCard& card : canvas->cards()) inView.insert(card.node.id);
        int pictured = 0, shown = 0, shownPictured = 0, cloud = 0;
        QStringList without;
        for (const QString& id : m_files) {
            const CloudFileState state = cloudFileState(id, *m_library);
            const bool seen = inView.contains(id);
            // The flags add as 0 or 1, so a file that is in view and pictured raises three of the
            // counters.
            pictured += state.hasPicture;
            shown += seen;
            shownPictured += seen && state.hasPicture;
            cloud += state.cloudOnly;
            if (!state.hasPicture) {
                const std::optional<Node> node = m_library->node(id);
                without << QStringLiteral("TestDriver cloudlink: no picture ") + (node ? node->title : id) +
                               (seen ? QStringLiteral(" (in view)") : QString());
            }
        }
        // This platform has no cloud provider: the dataless count is that
        // of the platform layer, 0 unless a test simulates placeholders.
        log(QStringLiteral("TestDriver cloudlink: ") + QString::number(pictured) + u'/' +
            QString::number(m_files.size()) + QStringLiteral(" with a picture (") + QString::number(shownPictured) +
            u'/' + QString::number(shown) + QStringLiteral(" in view), ") + QString::number(cloud) +
            QStringLiteral(" in iCloud only, at ") + QString::number(millisecondsSince(m_start)) +
            QStringLiteral(" ms"));
        // Reports fall on multiples of 25, and 1475 is the last one before nextPass() gives up at
        // 1500, so this report is the final chance to list the files without a picture. An import
        // with no files ends as soon as its card has been seen, with 0 of 0.
        const bool last = (m_firstSeen && pictured == m_files.size()) || m_pass >= 1475;
        if (!last) return false;
        for (const QString& line : without) log(line);
        // The true result keeps runPass() from arming the timer again, so no further pass starts
        // before the deletion.
        deleteLater();
        return true;
    }

    void pause() { m_timer.start(20); }

    QStringList m_ids;
    QPointer<Library> m_library;
    double m_start;
    int m_pass = 0;
    bool m_firstSeen = false;
    bool m_written = false;
    QStringList m_files;
    QTimer m_timer;
};

} // namespace

bool TestDriver::runCloudVerb(const Line& line)
{
    if (line.words[0] != u"cloudlink" || line.count() < 3) return false;
    // A bar separates the paths, so they may contain spaces: "a b.png|c.png" gives two.
    const QStringList paths = line.rest(2).split(u'|', Qt::SkipEmptyParts);
    const double start = monotonicSeconds();
    Library& library = Library::shared();
    const QString& target = line.word(1);
    CanvasModel* canvas = shownCanvas();
    // `here` needs a shown canvas, `top` passes no folder, and other targets are passed on as a
    // folder id.
    const QStringList ids =
        target == u"here" && canvas
            ? canvas->addFiles(fileURLs(paths), std::nullopt)
            : library.addFiles(fileURLs(paths), target == u"top" ? std::nullopt : std::optional(target));
    log(QStringLiteral("TestDriver cloudlink: importFiles returned at ") + QString::number(millisecondsSince(start)) +
        QStringLiteral(" ms"));
    // Not kept anywhere: the watch belongs to the library and deletes itself when it is done.
    new CloudImportWatch(ids, library, start);
    return true;
}

} // namespace corbelia
