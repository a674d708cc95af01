#include "coworker/engine/CoworkerFiles.h"

// qpdf's own pointer type is not used here.
#define POINTERHOLDER_TRANSITION 4
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <exception>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace corbelia::CoworkerFiles {

struct PdfPages::Document {
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

namespace {

// The content-stream scan: path construction moves the current point and
// notes slanted segments and curves, painting counts, and drawn objects are
// looked up among the resources of the stream being read (forms three
// levels deep). Rectangles, clipping, text and colour are not watched.
class Scanner final : public QPDFObjectHandle::ParserCallbacks {
public:
    Scanner(Drawn& drawn, QPDFObjectHandle resources)
        : m_drawn(drawn)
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
            if (!operand.isNumber()) return std::nullopt;
            out.push_back(operand.getNumericValue());
        }
        return out;
    }

    void segmentTo(double x, double y)
    {
        m_drawn.slanted.append(markKey(m_drawn.at.x(), m_drawn.at.y(), x, y));
        m_drawn.at = QPointF(x, y);
    }

    void operate(const std::string& op)
    {
        if (op == "m") {
            if (const auto n = numbers(2)) m_drawn.at = m_drawn.start = QPointF((*n)[0], (*n)[1]);
        } else if (op == "l") {
            if (const auto n = numbers(2)) {
                const double x = (*n)[0], y = (*n)[1];
                if (std::abs(x - m_drawn.at.x()) > 0.5 && std::abs(y - m_drawn.at.y()) > 0.5)
                    m_drawn.slanted.append(markKey(m_drawn.at.x(), m_drawn.at.y(), x, y));
                m_drawn.at = QPointF(x, y);
            }
        } else if (op == "h") {
            m_drawn.at = m_drawn.start;
        } else if (op == "c") {
            if (const auto n = numbers(6)) segmentTo((*n)[4], (*n)[5]);
        } else if (op == "v" || op == "y") {
            if (const auto n = numbers(4)) segmentTo((*n)[2], (*n)[3]);
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                   op == "b" || op == "b*") {
            ++m_drawn.paths;
        } else if (op == "EI") {
            m_drawn.small.append(markKey(m_drawn.at.x(), m_drawn.at.y(), -1, double(m_drawn.small.size())));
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
        const qint64 id = (qint64(identity.getObj()) << 16) ^ identity.getGen();
        if (subtype.getName() == "/Image") {
            const auto integer = [&dictionary](const char* key) {
                QPDFObjectHandle value = dictionary.getKey(key);
                return value.isInteger() ? value.getIntValue() : 0LL;
            };
            const long long width = integer("/Width"), height = integer("/Height");
            if (std::min(width, height) >= 120 && width * height >= 150000)
                m_drawn.pictures.append(id);
            else
                m_drawn.small.append(id);
        } else if (subtype.getName() == "/Form") {
            if (m_drawn.depth > 2) return;
            QPDFObjectHandle own = dictionary.getKey("/Resources");
            QPDFObjectHandle resources = own.isDictionary() ? own : m_resources;
            if (!resources.isDictionary()) return;
            Scanner nested(m_drawn, resources);
            ++m_drawn.depth;
            try {
                QPDFObjectHandle::parseContentStream(object, &nested);
            } catch (const std::exception&) {
            }
            --m_drawn.depth;
        }
    }

    Drawn& m_drawn;
    QPDFObjectHandle m_resources;
    std::vector<QPDFObjectHandle> m_operands;
};

} // namespace

qint64 markKey(double a, double b, double c, double d)
{
    const auto rounded = [](double v) {
        return std::isfinite(v) ? qint64(std::llround(std::clamp(v * 4, -1e15, 1e15))) : 0;
    };
    size_t seed = 0;
    for (double v : {a, b, c, d}) seed = qHashMulti(seed, rounded(v));
    return qint64(seed);
}

PdfPages::PdfPages(std::unique_ptr<Document> document)
    : m_document(std::move(document))
{
}

PdfPages::~PdfPages() = default;

std::unique_ptr<PdfPages> PdfPages::open(const QString& path)
{
    auto document = std::make_unique<Document>();
    try {
        // Nothing of qpdf's may reach standard output: the tool server speaks there.
        std::shared_ptr<QPDFLogger> quiet = QPDFLogger::create();
        quiet->setInfo(quiet->discard());
        quiet->setWarn(quiet->discard());
        quiet->setError(quiet->discard());
        document->pdf.setLogger(quiet);
        document->pdf.setSuppressWarnings(true);
        document->pdf.processFile(QFile::encodeName(path).constData());
        document->pages = QPDFPageDocumentHelper(document->pdf).getAllPages();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (document->pages.empty()) return nullptr;
    return std::unique_ptr<PdfPages>(new PdfPages(std::move(document)));
}

int PdfPages::count() const
{
    return int(m_document->pages.size());
}

Drawn PdfPages::tally(int page) const
{
    Drawn drawn;
    if (page < 1 || page > count()) return drawn;
    try {
        QPDFPageObjectHelper& helper = m_document->pages[size_t(page - 1)];
        Scanner scanner(drawn, helper.getAttribute("/Resources", false));
        helper.parseContents(&scanner);
    } catch (const std::exception&) {
        // What was read before the damage stands.
    }
    drawn.depth = 0;
    return drawn;
}

QSet<qint64> repeatedMarks(const PdfPages& pdf)
{
    const int n = pdf.count();
    if (n < 4) return {};
    QSet<int> sampled{1};
    for (int k = 1; k <= 7; ++k) sampled.insert(k * (n - 1) / 7 + 1);
    QHash<qint64, int> held;
    for (int page : sampled) {
        const Drawn drawn = pdf.tally(page);
        QSet<qint64> marks;
        for (const QList<qint64>* list : {&drawn.pictures, &drawn.small, &drawn.slanted})
            for (qint64 mark : *list) marks.insert(mark);
        for (qint64 mark : marks) ++held[mark];
    }
    QSet<qint64> out;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (it.value() > 2) out.insert(it.key());
    return out;
}

} // namespace corbelia::CoworkerFiles
