// The module that links qpdf, for the PDFs read and changed object by object
// (PdfObjects.h). It calls nothing of the program but what the header defines.

#include "platform/PdfObjects.h"

#include <QFile>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <string_view>

namespace corbelia::PdfObjects {
namespace {

using Handle = QPDFObjectHandle;

// Nothing of qpdf's may reach standard output: the tool server speaks there.
void quieten(QPDF& pdf)
{
    // The logger belongs to this one document, so other qpdf documents in the process keep theirs.
    // It has to be set before the file is processed, because reading can already raise warnings.
    std::shared_ptr<QPDFLogger> quiet = QPDFLogger::create();
    quiet->setInfo(quiet->discard());
    quiet->setWarn(quiet->discard());
    quiet->setError(quiet->discard());
    pdf.setLogger(quiet);
    pdf.setSuppressWarnings(true);
}

// Gives an empty rectangle for anything but an array of four numbers, which callers test with
// isEmpty. PDF's y axis points up, so top() of the result holds the lower edge and bottom() the
// upper one.
QRectF rectOf(Handle array)
{
    if (!array.isRectangle()) return {};
    const Handle::Rectangle r = array.getArrayAsRectangle();
    return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
}

// A real as qpdf writes one given as a double: `places` decimals, trailing
// zeroes dropped; without its string streams, which cost more than the rest
// of a stamp's dictionaries together.
Handle real(double v, int places = 6)
{
    // 400 characters hold the longest finite double: a sign, 309 digits, the point and six
    // decimals. 12.5 is printed as 12.500000 and cut to 12.5; 3 becomes 3.000000, then "3." and
    // then 3. The point is what stops the stripping of zeroes, so `places` must be at least 1.
    char text[400];
    const std::to_chars_result done = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, places);
    std::string_view digits(text, done.ec == std::errc() ? size_t(done.ptr - text) : 0);
    if (digits.empty()) return Handle::newReal(v, places);
    while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
    if (digits.size() > 1 && digits.back() == '.') digits.remove_suffix(1);
    return Handle::newReal(std::string(digits));
}

// Since top() is the smaller y, this order is PDF's own: lower left corner, then upper right. It
// is the inverse of rectOf.
Handle rectangle(const QRectF& box)
{
    return Handle::newArray({real(box.left()), real(box.top()), real(box.right()), real(box.bottom())});
}

// A stream of bytes already deflated, held as they are without a copy.
Handle flated(QPDF& pdf, const QByteArray& bytes)
{
    // The Buffer only points at the bytes and does not own them. The deleter's captured QByteArray
    // shares the same storage and keeps it alive until qpdf drops the stream data; without that
    // capture the pointer could outlast the caller's array. The const_cast is for Buffer's
    // signature, and nothing may write through it.
    auto* buffer =
        new Buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())), size_t(bytes.size()));
    Handle stream = pdf.newStream();
    stream.replaceStreamData(std::shared_ptr<Buffer>(buffer, [bytes](Buffer* held) { delete held; }),
                             Handle::newName("/FlateDecode"), Handle::newNull());
    return stream;
}

// ---- the program's stamps, lifted

QByteArray bytesOf(QPDF& pdf)
{
    // Writes the whole document to memory and copies the result out. The buffer can only be
    // fetched after write().
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    if (!buffer) return {};
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Collects what the callback needs to judge one annotation and returns its verdict. getKey gives a
// null object for a missing key, so absent entries simply leave their fact empty. getName keeps
// the slash, so the subtype and icon arrive as "/Stamp" rather than "Stamp".
Lift liftOf(Handle annotation, const QRectF& crop,
            const std::function<Lift(const AnnotationFacts&, const QRectF& crop)>& lift)
{
    if (!annotation.isDictionary()) return Lift::none;
    AnnotationFacts facts;
    Handle subtype = annotation.getKey("/Subtype");
    facts.subtype = subtype.isName() ? QString::fromStdString(subtype.getName()) : QString();
    facts.bounds = rectOf(annotation.getKey("/Rect"));
    Handle name = annotation.getKey("/NM");
    if (name.isString()) facts.name = QString::fromStdString(name.getUTF8Value());
    Handle icon = annotation.getKey("/Name");
    if (icon.isName()) facts.icon = QString::fromStdString(icon.getName());
    return lift(facts, crop);
}

// Builds two new documents, one for highlights and one for ink, holding only the annotations
// `lift` picks from the first pageLimit pages. An exception anywhere gives up the whole result,
// not just the page it came from.
std::optional<Overlays> readOverlays(const QString& path, int pageLimit,
                                     const std::function<Lift(const AnnotationFacts&, const QRectF& crop)>& lift)
{
    try {
        // Streams copied to another document are still read from this one when the copy is
        // written, so `source` has to live until both bytesOf calls are done.
        QPDF source;
        quieten(source);
        source.processFile(QFile::encodeName(path).constData());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        QPDF highlights, ink;
        for (QPDF* pdf : {&highlights, &ink}) {
            quieten(*pdf);
            pdf->emptyPDF();
        }
        Overlays out;
        for (int i = 0; i < int(pages.size()) && i < pageLimit; ++i) {
            QPDFPageObjectHelper& page = pages[size_t(i)];
            Handle annots = page.getObjectHandle().getKey("/Annots");
            if (!annots.isArray() || annots.getArrayNItems() == 0) continue;
            // With no /CropBox the helper falls back to the media box. A page whose box is
            // unusable or has no area is skipped, since the overlay page takes its size from it.
            const QRectF crop = rectOf(page.getCropBox(false, false));
            if (crop.isEmpty()) continue;
            std::vector<Handle> found[2];
            for (int a = 0; a < annots.getArrayNItems(); ++a) {
                Handle annotation = annots.getArrayItem(a);
                const Lift kind = liftOf(annotation, crop, lift);
                if (kind == Lift::none) continue;
                // Only an annotation with a single normal appearance stream can be carried over.
                // One whose /N is a dictionary of states, or that has no appearance, is left out
                // whatever `lift` said.
                if (annotation.getKey("/AP").isDictionary() && annotation.getKey("/AP").getKey("/N").isStream())
                    found[kind == Lift::highlights ? 0 : 1].push_back(annotation);
            }
            for (int k = 0; k < 2; ++k) {
                if (found[k].empty()) continue;
                QPDF& into = k == 0 ? highlights : ink;
                Handle copies = Handle::newArray();
                for (Handle annotation : found[k]) {
                    // The copy is a bare stamp with the original's place and look; its name,
                    // author and subtype stay behind. /Rect is copied as a direct array, since it
                    // may be an indirect object of the source, which another document must not
                    // refer to. The appearance goes through copyForeignObject, which brings along
                    // the fonts and pictures it names.
                    Handle copy = Handle::newDictionary();
                    copy.replaceKey("/Type", Handle::newName("/Annot"));
                    copy.replaceKey("/Subtype", Handle::newName("/Stamp"));
                    copy.replaceKey("/Rect", annotation.getKey("/Rect").shallowCopy());
                    copy.replaceKey("/F", Handle::newInteger(4));
                    Handle look = Handle::newDictionary();
                    look.replaceKey("/N", into.copyForeignObject(annotation.getKey("/AP").getKey("/N")));
                    copy.replaceKey("/AP", look);
                    copies.appendItem(into.makeIndirectObject(copy));
                }
                // The overlay page has no content of its own, just the stamps. Its media box is
                // the source's crop box with the same origin, so the copied /Rect values fit
                // without any shift, and the rotation, which may be inherited, is written out on
                // the page itself.
                Handle shown = Handle::newDictionary();
                shown.replaceKey("/Type", Handle::newName("/Page"));
                shown.replaceKey("/MediaBox", Handle::newArray(Handle::Rectangle(crop.left(), crop.top(), crop.right(),
                                                                                 crop.bottom())));
                Handle rotate = page.getAttribute("/Rotate", false);
                if (rotate.isInteger()) shown.replaceKey("/Rotate", Handle::newInteger(rotate.getIntValue()));
                shown.replaceKey("/Resources", Handle::newDictionary());
                shown.replaceKey("/Contents", into.newStream(std::string()));
                shown.replaceKey("/Annots", copies);
                QPDFPageDocumentHelper(into).addPage(QPDFPageObjectHelper(into.makeIndirectObject(shown)), false);
                Lifted& kind = k == 0 ? out.highlights : out.ink;
                // Maps the source page, counted from 0, to its page in the overlay: stamps on
                // source pages 2 and 5 give 2 to 0 and 5 to 1. The size is read before the entry
                // goes in, so it equals the index of the page just added.
                kind.pages.emplace(i, int(kind.pages.size()));
            }
        }
        // A kind without any page keeps its pdf unset, so no document without pages is written.
        if (!out.highlights.pages.empty()) out.highlights.pdf = bytesOf(highlights);
        if (!out.ink.pages.empty()) out.ink.pdf = bytesOf(ink);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- what pages draw

// The content-stream scan: path construction moves the current point and
// notes slanted segments and curves, painting counts, and drawn objects are
// looked up among the resources of the stream being read (forms three
// levels deep). Rectangles, clipping, text and colour are not watched.
struct ScanState {
    // One state serves a page and the forms it draws, so nested scanners add to the same content
    // and move the same current point. Points are kept as the operands give them; the matrix set
    // by cm is not applied.
    PageContent content;
    int depth = 0;
    QPointF at, start;
};

// qpdf hands over a content stream object by object, with operands ahead of their operator. They
// pile up in m_operands until an operator arrives, which operate then reads from the end of the
// list.
class Scanner final : public QPDFObjectHandle::ParserCallbacks {
public:
    Scanner(ScanState& state, QPDFObjectHandle resources)
        : m_state(state)
        , m_resources(std::move(resources))
    {
    }

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        operate(object.getOperatorValue());
        // Operators take their operands with them, watched or not.
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    // The last `n` operands as numbers, in operand order; none when any is missing.
    std::optional<std::vector<double>> numbers(size_t n)
    {
        if (m_operands.size() < n) return std::nullopt;
        std::vector<double> out;
        for (size_t i = m_operands.size() - n; i < m_operands.size(); ++i) {
            QPDFObjectHandle& operand = m_operands[i];
            // Operands of the wrong type make the caller skip the operator, which leaves the
            // current point where it was. Extra operands in front are ignored, as the reading
            // starts n places from the end.
            if (!operand.isNumber()) return std::nullopt;
            out.push_back(operand.getNumericValue());
        }
        return out;
    }

    // Notes a curve as the straight line from the current point to its end; the control points are
    // dropped. Unlike for the l operator, the line is noted whatever its slope.
    void segmentTo(double x, double y)
    {
        m_state.content.slanted.append(QLineF(m_state.at, QPointF(x, y)));
        m_state.at = QPointF(x, y);
    }

    void operate(const std::string& op)
    {
        if (op == "m") {
            if (const auto n = numbers(2)) m_state.at = m_state.start = QPointF((*n)[0], (*n)[1]);
        } else if (op == "l") {
            if (const auto n = numbers(2)) {
                const double x = (*n)[0], y = (*n)[1];
                // Only a line that moves more than half a unit both ways counts as slanted: from
                // (10, 10), a line to (60, 10.4) is passed over and one to (60, 40) is noted. The
                // current point moves in either case, or the next segment would start in the wrong
                // place.
                if (std::abs(x - m_state.at.x()) > 0.5 && std::abs(y - m_state.at.y()) > 0.5)
                    m_state.content.slanted.append(QLineF(m_state.at, QPointF(x, y)));
                m_state.at = QPointF(x, y);
            }
        } else if (op == "h") {
            m_state.at = m_state.start;
        } else if (op == "c") {
            // The end point is the last pair of operands: the third pair for c, the second for v
            // and y, which leave out one control point.
            if (const auto n = numbers(6)) segmentTo((*n)[4], (*n)[5]);
        } else if (op == "v" || op == "y") {
            if (const auto n = numbers(4)) segmentTo((*n)[2], (*n)[3]);
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                   op == "b" || op == "b*") {
            // The operator n is not in the list, so a path that is ended without painting, as for
            // clipping, is not counted.
            ++m_state.content.paths;
        } else if (op == "EI") {
            m_state.content.small.append(m_state.at);
        } else if (op == "Do") {
            if (!m_operands.empty() && m_operands.back().isName()) draw(m_operands.back().getName());
        }
    }

    void draw(const std::string& name)
    {
        if (!m_resources.isDictionary()) return;
        QPDFObjectHandle objects = m_resources.getKey("/XObject");
        if (!objects.isDictionary()) return;
        QPDFObjectHandle object = objects.getKey(name);
        if (!object.isStream()) return;
        QPDFObjectHandle dictionary = object.getDict();
        QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
        if (!subtype.isName()) return;
        const QPDFObjGen identity = object.getObjGen();
        // The generation fits in the low 16 bits, so different objects get different numbers:
        // object 12 of generation 0 gives 786432. An image drawn twice has the same id both times.
        const qint64 id = (qint64(identity.getObj()) << 16) ^ identity.getGen();
        if (subtype.getName() == "/Image") {
            // A missing or non-integer size counts as 0, which fails the test for a picture below.
            const auto integer = [&dictionary](const char* key) {
                QPDFObjectHandle value = dictionary.getKey(key);
                return value.isInteger() ? value.getIntValue() : 0LL;
            };
            const long long width = integer("/Width"), height = integer("/Height");
            // Both limits must hold: 400 by 400 has 160000 pixels and is a picture, 2000 by 100 is
            // too narrow, and 300 by 400 has only 120000 pixels.
            if (std::min(width, height) >= 120 && width * height >= 150000)
                m_state.content.pictures.append(id);
            else
                m_state.content.small.append(id);
        } else if (subtype.getName() == "/Form") {
            // The depth is 0 on the page itself, so forms are entered at 0, 1 and 2 and refused at
            // 3. This also ends the descent into a form that draws itself.
            if (m_state.depth > 2) return;
            QPDFObjectHandle own = dictionary.getKey("/Resources");
            // A form without resources of its own looks its names up in those of the stream that
            // draws it.
            QPDFObjectHandle resources = own.isDictionary() ? own : m_resources;
            if (!resources.isDictionary()) return;
            Scanner nested(m_state, resources);
            ++m_state.depth;
            // The exception is caught here so that the depth is counted down again and the scan of
            // the outer stream goes on after a damaged form.
            try {
                QPDFObjectHandle::parseContentStream(object, &nested);
            } catch (const std::exception&) {
            }
            --m_state.depth;
        }
    }

    ScanState& m_state;
    QPDFObjectHandle m_resources;
    std::vector<QPDFObjectHandle> m_operands;
};

// Keeps a document open so that its pages can be scanned one at a time. The page helpers refer to
// objects of `pdf`, so the two live and end together.
class OpenContents final : public PageContents {
public:
    int count() const override { return int(m_pages.size()); }
    PageContent content(int page) const override
    {
        // Pages are counted from 1 here, and a number out of range gives empty content. Each call
        // scans afresh with its own state.
        ScanState state;
        if (page < 1 || page > count()) return {};
        try {
            // A copy of the helper, since its methods are not const and this one is; it refers to
            // the same page. The resources are looked up with inheritance, as a page may take them
            // from its parent in the page tree.
            QPDFPageObjectHelper helper = m_pages[size_t(page - 1)];
            Scanner scanner(state, helper.getAttribute("/Resources", false));
            helper.parseContents(&scanner);
        } catch (const std::exception&) {
            // What was read before the damage stands.
        }
        return std::move(state.content);
    }

    QPDF pdf;
    std::vector<QPDFPageObjectHelper> m_pages;
};

std::unique_ptr<PageContents> openContents(const QString& path)
{
    auto document = std::make_unique<OpenContents>();
    try {
        quieten(document->pdf);
        document->pdf.processFile(QFile::encodeName(path).constData());
        document->m_pages = QPDFPageDocumentHelper(document->pdf).getAllPages();
    } catch (const std::exception&) {
        return nullptr;
    }
    return document;
}

// ---- stamps written

// The written file, straight into the bytes handed back: the writer's own
// memory output grows a string by copying and is copied twice more.
class Into : public Pipeline {
public:
    Into(QByteArray& bytes)
        : Pipeline("drawn.pdf", nullptr)
        , m_bytes(bytes)
    {
    }
    void write(unsigned char const* data, size_t length) override
    {
        m_bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    // Nothing is held back between writes, so there is nothing left to flush.
    void finish() override {}

private:
    QByteArray& m_bytes;
};

// A document open for stamping. stamp() changes it in memory and notes what it changed; after that
// either appended() puts the new objects behind the original bytes, or written() writes the entire
// file anew.
class OpenStamping final : public Stamping {
public:
    // The pages come in document order, so a position in this list is the index stamp() takes. A
    // page without a usable box keeps the default crop to hold its place, while an exception gives
    // an empty list rather than a shortened one.
    std::vector<Page> pages() const override
    {
        std::vector<Page> out;
        try {
            for (const QPDFPageObjectHelper& held : m_pages) {
                QPDFPageObjectHelper page = held;
                Page facts;
                Handle crop = page.getCropBox(false, false);
                if (crop.isRectangle()) {
                    const Handle::Rectangle r = crop.getArrayAsRectangle();
                    facts.crop = QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
                }
                Handle rotation = page.getAttribute("/Rotate", false);
                if (rotation.isInteger()) facts.rotate = rotation.getIntValue();
                out.push_back(facts);
            }
        } catch (const std::exception&) {
            return {};
        }
        return out;
    }

    // qpdf records a warning when it has to work around damage, even with their printing
    // suppressed. Objects are read on demand, so the answer covers what has been read up to the
    // call.
    bool unmended() const override { return !m_pdf.isEncrypted() && !m_pdf.anyWarnings(); }

    int highestObject() const override
    {
        int highest = 0;
        try {
            for (const auto& [object, entry] : m_pdf.getXRefTable()) highest = std::max(highest, object.getObj());
        } catch (const std::exception&) {
            return 0;
        }
        return highest;
    }

    bool stamp(size_t index, const std::vector<Stamp>& stamps) override
    {
        if (index >= m_pages.size()) return false;
        try {
            Handle page = m_pages[index].getObjectHandle();
            Handle annots = page.getKey("/Annots");
            if (!annots.isArray()) {
                annots = Handle::newArray();
                page.replaceKey("/Annots", annots);
            }
            // Notes the object that update() must write again: the list of annotations if it is an
            // object of its own, otherwise the page that contains it. A page stamped twice is
            // noted twice, which update() evens out through its set of written numbers.
            m_changed.push_back(annots.isIndirect() ? annots : page);
            for (const Stamp& stamp : stamps) annots.appendItem(annotation(stamp, form(stamp), page));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::optional<QByteArray> appended(const QByteArray& data, qsizetype previous, int oldest,
                                       const std::function<bool(quint64, quint64, bool)>& fits, qsizetype room) override
    {
        try {
            return update(data, previous, oldest, fits, room);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // Writes the complete file with the stamps in it; `room` is only the space reserved at the
    // start. An empty result means the writing failed.
    QByteArray written(qsizetype room) override
    {
        QByteArray out;
        try {
            out.reserve(room);
            Into into(out);
            QPDFWriter writer(m_pdf);
            writer.setOutputPipeline(&into);
            // Nothing of the file is decoded or encoded again: only the stamps are new.
            writer.setCompressStreams(false);
            writer.setDecodeLevel(qpdf_dl_none);
            writer.write();
        } catch (const std::exception&) {
            return {};
        }
        return out;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // pages go before the document and the document before the bytes it reads.
    QByteArray m_data;  // the bytes the document reads from
    mutable QPDF m_pdf; // its tables are read on demand
    std::vector<QPDFPageObjectHelper> m_pages;

private:
    // The stamp's appearance: its pictures, then its drawing and the
    // resources it names.
    Handle form(const Stamp& stamp)
    {
        Handle pictures = Handle::newDictionary();
        for (qsizetype i = 0; i < stamp.pictures.size(); ++i) {
            const Picture& given = stamp.pictures[i];
            // Wraps one plane of samples, 8 bits each, as an image object. The bytes must already
            // be deflated and match the given width and height, since nothing here checks them.
            auto picture = [&](const QByteArray& bytes, const char* space) {
                Handle stream = flated(m_pdf, bytes);
                Handle dict = stream.getDict();
                dict.replaceKey("/Type", Handle::newName("/XObject"));
                dict.replaceKey("/Subtype", Handle::newName("/Image"));
                dict.replaceKey("/Width", Handle::newInteger(given.width));
                dict.replaceKey("/Height", Handle::newInteger(given.height));
                dict.replaceKey("/ColorSpace", Handle::newName(space));
                dict.replaceKey("/BitsPerComponent", Handle::newInteger(8));
                return stream;
            };
            // The colours and the transparency are two images of the same size, the second serving
            // as the first one's soft mask. They are named /P0, /P1 and so on in list order, and
            // the stamp's content has to use those names.
            Handle image = picture(given.rgb, "/DeviceRGB");
            image.getDict().replaceKey("/SMask", picture(given.alpha, "/DeviceGray"));
            pictures.replaceKey("/P" + std::to_string(i), image);
        }
        Handle stream = flated(m_pdf, stamp.content);
        Handle dict = stream.getDict();
        dict.replaceKey("/Type", Handle::newName("/XObject"));
        dict.replaceKey("/Subtype", Handle::newName("/Form"));
        // The same box serves as the annotation's /Rect and no /Matrix is set, so a viewer shows
        // the drawing unscaled and the content's coordinates are those of the page.
        dict.replaceKey("/BBox", rectangle(stamp.box));
        Handle resources = Handle::newDictionary();
        Handle states = Handle::newDictionary();
        for (size_t i = 0; i < stamp.states.size(); ++i) {
            // Named /G0, /G1 and so on for the content's gs operator. The opacity is held to 0 to
            // 1 and set for fills (/ca) and strokes (/CA) alike.
            const auto [alpha, multiply] = stamp.states[i];
            Handle gs = Handle::newDictionary();
            gs.replaceKey("/Type", Handle::newName("/ExtGState"));
            gs.replaceKey("/ca", real(std::clamp(alpha, 0.0, 1.0), 4));
            gs.replaceKey("/CA", real(std::clamp(alpha, 0.0, 1.0), 4));
            gs.replaceKey("/BM", Handle::newName(multiply ? "/Multiply" : "/Normal"));
            states.replaceKey("/G" + std::to_string(i), gs);
        }
        if (!stamp.states.empty()) resources.replaceKey("/ExtGState", states);
        if (!stamp.pictures.isEmpty()) resources.replaceKey("/XObject", pictures);
        dict.replaceKey("/Resources", resources);
        return stream;
    }

    Handle annotation(const Stamp& stamp, Handle appearance, Handle page)
    {
        Handle annotation = Handle::newDictionary();
        annotation.replaceKey("/Type", Handle::newName("/Annot"));
        annotation.replaceKey("/Subtype", Handle::newName("/Stamp"));
        annotation.replaceKey("/Rect", rectangle(stamp.box));
        annotation.replaceKey("/F", Handle::newInteger(4)); // printed
        annotation.replaceKey("/T", Handle::newUnicodeString("Corbelia"));
        annotation.replaceKey("/NM", Handle::newUnicodeString(stamp.name.toStdString()));
        // This points back at the page, which closes a loop from page to annotation to page;
        // update() stops there because the page is an object already in the file.
        annotation.replaceKey("/P", page);
        Handle ap = Handle::newDictionary();
        ap.replaceKey("/N", appearance);
        annotation.replaceKey("/AP", ap);
        return m_pdf.makeIndirectObject(annotation);
    }

    // The new stamps, their appearances and pictures, and the pages (or the
    // lists of annotations) that now name them, after the file's bytes, then
    // a cross-reference section of their own in the form of the one before.
    std::optional<QByteArray> update(const QByteArray& data, qsizetype previous, int oldest,
                                     const std::function<bool(quint64, quint64, bool)>& fits, qsizetype room)
    {
        // The new objects follow the file's bytes at once, copied in one go;
        // whether they may stay depends on how far they reach.
        const QByteArray separator = data.endsWith('\n') || data.endsWith('\r') ? QByteArray() : QByteArray("\n");
        QByteArray out;
        // The section costs a few dozen bytes an object, which `room` leaves for.
        out.reserve(data.size() + separator.size() + room);
        // `out` starts with the original bytes unchanged, so a position in it is at the same time
        // the offset in the finished file, which the cross-reference entries need.
        out += data;
        out += separator;
        std::map<int, std::pair<qsizetype, int>> places; // object: where it begins, its generation
        std::set<int> written;
        // Writes one numbered object and notes where it begins. The set makes a second call for
        // the same number do nothing.
        auto body = [&](Handle object) {
            const int id = object.getObjectID();
            if (!written.insert(id).second) return;
            places[id] = {out.size(), object.getGeneration()};
            out += QByteArray::number(id) + ' ' + QByteArray::number(object.getGeneration()) + " obj\n";
            if (object.isStream()) {
                // The stream's bytes are taken as stored, still encoded, so the filter named in
                // its dictionary stays right. A missing or differing /Length is set on a copy of
                // the dictionary, which leaves the document in memory as it was.
                const std::shared_ptr<Buffer> raw = object.getRawStreamData();
                Handle dict = object.getDict();
                Handle length = dict.getKey("/Length");
                if (!length.isInteger() || length.getIntValue() != qlonglong(raw->getSize())) {
                    dict = dict.shallowCopy();
                    dict.replaceKey("/Length", Handle::newInteger(qlonglong(raw->getSize())));
                }
                out += QByteArray::fromStdString(dict.unparse()) + "\nstream\n";
                out.append(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
                out += "\nendstream\nendobj\n";
            } else {
                // unparseResolved gives the object's own content; plain unparse would give just a
                // reference such as "7 0 R".
                out += QByteArray::fromStdString(object.unparseResolved()) + "\nendobj\n";
            }
        };
        // New objects are found from the changed ones, through what they name.
        std::function<void(Handle, bool)> visit = [&](Handle object, bool top) {
            // An indirect object met on the way is written only if its number is above `oldest`.
            // With oldest 40 and page 7 changed, 7 is written first, then its new annotation 42
            // and the appearance 41 that one names; the way back through /P ends at once, because
            // 7 is not above 40. Direct objects are part of their parent's text, so they are not
            // written themselves, only searched for references.
            if (object.isIndirect() && !top) {
                if (object.getObjectID() <= oldest || written.count(object.getObjectID())) return;
                top = true;
            }
            if (top && object.isIndirect()) body(object);
            if (object.isArray())
                for (int i = 0; i < object.getArrayNItems(); ++i) visit(object.getArrayItem(i), false);
            else if (object.isDictionary() || object.isStream()) {
                Handle dict = object.isStream() ? object.getDict() : object;
                for (const std::string& key : dict.getKeys()) visit(dict.getKey(key), false);
            }
        };
        for (const Handle& object : m_changed) visit(object, true);

        // The new section takes the form of the one at `previous`: a classic table begins with the
        // word xref, a cross-reference stream with an object number.
        const bool table = data.mid(previous, 4) == "xref";
        // Asked before the cross-reference section is added, so the second figure covers only the
        // separator and the new objects. A refusal gives the same empty result as a failure.
        if (!fits(quint64(data.size()), quint64(out.size() - data.size()), table)) return std::nullopt;

        Handle trailer = m_pdf.getTrailer();
        int size = trailer.getKey("/Size").isInteger() ? int(trailer.getKey("/Size").getIntValue()) : 0;
        // /Size is one more than the highest object number: with an old size of 41 and a last new
        // object 43 it becomes 44. It never shrinks when only low numbers were rewritten.
        size = std::max(size, places.empty() ? 0 : places.rbegin()->first + 1);
        // Copies only the entries a trailer needs. Where the old trailer is a stream's dictionary,
        // its /W, /Index and filter describe the old stream and must not be carried along. /Prev
        // leads readers to the earlier section for the objects not repeated here.
        auto keep = [&](Handle into) {
            for (const char* key : {"/Root", "/Info", "/ID"})
                if (Handle value = trailer.getKey(key); !value.isNull()) into.replaceKey(key, value);
            into.replaceKey("/Prev", Handle::newInteger(previous));
        };
        // The objects in runs of consecutive numbers: each run's first number
        // and length, then each of its objects' place and generation.
        auto inRuns = [&](const std::function<void(int, int)>& run, const std::function<void(qsizetype, int)>& entry) {
            // The map is sorted by number, so neighbours stand side by side: objects 7, 41, 42 and
            // 43 give a run of 1 from 7 and a run of 3 from 41.
            for (auto it = places.cbegin(); it != places.cend();) {
                auto end = it;
                int count = 0;
                while (end != places.cend() && end->first == it->first + count) ++end, ++count;
                run(it->first, count);
                for (; it != end; ++it) entry(it->second.first, it->second.second);
            }
        };
        if (table) {
            const qsizetype start = out.size();
            out += "xref\n";
            inRuns([&](int first,
                       int count) { out += QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n'; },
                   [&](qsizetype place, int generation) {
                       char entry[32];
                       // Each entry has to be exactly 20 bytes, as readers compute its position:
                       // 10 digits, a blank, 5 digits, a blank, the n and the two line-end bytes.
                       std::snprintf(entry, sizeof entry, "%010lld %05d n\r\n", static_cast<long long>(place),
                                     generation);
                       out += entry;
                   });
            Handle update = Handle::newDictionary();
            update.replaceKey("/Size", Handle::newInteger(size));
            keep(update);
            out += "trailer\n" + QByteArray::fromStdString(update.unparse()) + "\nstartxref\n" +
                   QByteArray::number(start) + "\n%%EOF\n";
            return out;
        }
        // A stream of entries of 1 + 4 + 2 bytes: type 1, place, generation;
        // the stream names itself too. The caller's limits hold the places
        // to what four bytes name.
        const int self = size;
        const qsizetype start = out.size();
        // Added before the runs are formed, so that the stream lists itself. With objects 7, 41
        // and 42 and a size of 43, it becomes object 43 and /Index reads [7 1 41 3].
        places[self] = {start, 0};
        QByteArray entries, index;
        inRuns(
            [&](int first, int count) { index += QByteArray::number(first) + ' ' + QByteArray::number(count) + ' '; },
            [&](qsizetype place, int generation) {
                entries += char(1);
                // Highest byte first: place 70000 is written as 00 01 11 70, and with the type and
                // generation 0 the entry is 01 00 01 11 70 00 00.
                for (int shift = 24; shift >= 0; shift -= 8) entries += char((quint64(place) >> shift) & 0xff);
                entries += char((generation >> 8) & 0xff);
                entries += char(generation & 0xff);
            });
        Handle update = Handle::newDictionary();
        update.replaceKey("/Type", Handle::newName("/XRef"));
        update.replaceKey("/Size", Handle::newInteger(self + 1));
        update.replaceKey("/W", Handle::parse("[1 4 2]"));
        update.replaceKey("/Index", Handle::parse(QByteArray('[' + index.trimmed() + ']').toStdString()));
        // The entries are stored without a filter, so their count of bytes is the length: 28 for
        // four objects.
        update.replaceKey("/Length", Handle::newInteger(entries.size()));
        keep(update);
        out += QByteArray::number(self) + " 0 obj\n" + QByteArray::fromStdString(update.unparse()) + "\nstream\n" +
               entries + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
        return out;
    }

    // Objects of the file that stamp() altered, the starting points of update(). They are written
    // again under their old numbers, and the new objects are reached through them.
    std::vector<Handle> m_changed;
};

std::unique_ptr<Stamping> openStamping(const QByteArray& data)
{
    auto document = std::make_unique<OpenStamping>();
    try {
        // qpdf reads the bytes where they are, so the document holds them.
        document->m_data = data;
        // Suppressing keeps warnings from being printed but not from being recorded, which
        // unmended() relies on.
        document->m_pdf.setSuppressWarnings(true);
        document->m_pdf.processMemoryFile("drawn.pdf", document->m_data.constData(), size_t(document->m_data.size()));
        document->m_pages = QPDFPageDocumentHelper(document->m_pdf).getAllPages();
    } catch (const std::exception&) {
        return nullptr;
    }
    return document;
}

} // namespace
} // namespace corbelia::PdfObjects

extern "C" __attribute__((visibility("default"))) const corbelia::PdfObjects::Calls* corbelia_qpdf_calls()
{
    using namespace corbelia::PdfObjects;
    // The functions sit in an unnamed namespace, so this table is the way to reach them from
    // outside the module. The C linkage gives the symbol a plain name to look up, and the
    // visibility attribute exports it even where symbols are hidden by default. The table is
    // static, so the pointer stays good as long as the module is loaded; the entries must follow
    // the order of the fields in Calls.
    static const Calls calls{&readOverlays, &openContents, &openStamping};
    return &calls;
}
