#pragma once

#include <QByteArray>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace corbelia {

// PDFs read and changed object by object (the program's own stamps, what a
// page's content draws) through the module that links qpdf
// (libcorbelia_qpdf.so), loaded the first time a PDF is read this way, so
// that starting the program binds none of it. When the module cannot be
// loaded, every call answers as for a file it cannot read. Nothing here
// throws. Any thread; each object it hands out on one thread at a time.
namespace PdfObjects {

// One annotation of a page, as the file writes it.
struct AnnotationFacts {
    QString subtype; // as the file names it: "/Stamp"
    QRectF bounds;
    QString name;
    std::optional<QString> icon;
};

// The annotations of one kind, lifted onto pages of a file of their own, as
// big and as turned as the file's pages, with nothing else on them.
struct Lifted {
    QByteArray pdf;           // empty when it could not be written
    std::map<int, int> pages; // the file's page: its page in `pdf`
};
struct Overlays {
    Lifted highlights, ink;
};
enum class Lift { none, highlights, ink };

// The annotations of the file's first `pageLimit` pages that `lift` picks
// (given each with its page's crop box) and that have an appearance; none
// when the file cannot be read.
std::optional<Overlays> overlays(const QString& path, int pageLimit,
                                 const std::function<Lift(const AnnotationFacts&, const QRectF& crop)>& lift);

// What one page's content draws: path construction, painting and the
// objects drawn, forms three levels deep.
struct PageContent {
    QList<qint64> pictures;                     // large image objects, by their object
    QList<std::variant<qint64, QPointF>> small; // smaller image objects, and inline images where they stand
    QList<QLineF> slanted;                      // diagonal lines and curves
    int paths = 0;                              // painting operators met
};

class PageContents {
public:
    virtual ~PageContents() = default;
    virtual int count() const = 0;
    // Page `page`, from 1; what was read before any damage.
    virtual PageContent content(int page) const = 0;
};

// Null when the file does not open or asks for a password. Nothing of the
// library's reaches standard output, where the tool server speaks.
std::unique_ptr<PageContents> pageContents(const QString& path);

// A file that stamps are added to, read from its bytes.
class Stamping {
public:
    struct Page {
        std::optional<QRectF> crop;
        long long rotate = 0; // as the page gives it, 0 when it does not
    };
    // A picture drawn in a stamp, its channels deflated.
    struct Picture {
        int width = 0, height = 0;
        QByteArray rgb, alpha;
    };
    struct Stamp {
        QString name;
        QRectF box;
        QByteArray content; // deflated
        // /G0, /G1, …: an alpha and whether it multiplies.
        std::vector<std::pair<double, bool>> states;
        QList<Picture> pictures; // /P0, /P1, …
    };

    virtual ~Stamping() = default;
    virtual std::vector<Page> pages() const = 0;
    // Read as it stands: not mended and not encrypted.
    virtual bool unmended() const = 0;
    // The highest object number of the file's cross-reference table.
    virtual int highestObject() const = 0;
    // The page's stamps, in order, joined to its list of annotations; false
    // when they cannot be added.
    virtual bool stamp(size_t page, const std::vector<Stamp>& stamps) = 0;
    // The new objects appended to `data` as an update whose section points
    // back at `previous`, taking its form; none when `fits` (the file's
    // size, the update's, whether the section is a table) refuses or it
    // cannot be written. `room`: the bytes the stamps are expected to take.
    virtual std::optional<QByteArray> appended(const QByteArray& data, qsizetype previous, int oldest,
                                               const std::function<bool(quint64, quint64, bool)>& fits,
                                               qsizetype room) = 0;
    // The whole file written anew, its streams as they came; empty when it
    // cannot be written.
    virtual QByteArray written(qsizetype room) = 0;
};

// Null when the bytes cannot be read as a PDF.
std::unique_ptr<Stamping> stamping(const QByteArray& data);

// The module's one entry point: its table of the calls above.
struct Calls {
    decltype(&PdfObjects::overlays) lift;
    decltype(&PdfObjects::pageContents) read;
    decltype(&PdfObjects::stamping) stamp;
};
#define CORBELIA_QPDF_ENTRY "corbelia_qpdf_calls"

} // namespace PdfObjects

} // namespace corbelia
