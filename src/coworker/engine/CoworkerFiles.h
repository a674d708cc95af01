#pragma once

#include "office/document/DocBlock.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

class Deck;

// Which pages of a PDF and which slides of a presentation say something in
// pictures, charts or drawings rather than words, the note that tells the
// model so, and a Word file's words with its pictures as numbered markers.
// Plain functions on the caller's thread; each call opens its own files.
namespace CoworkerFiles {

// What one PDF page draws. Image objects are named by their object in the
// opened document, so a logo every page draws from one object is one mark;
// segments and inline images by a key of their rounded coordinates.
struct Drawn {
    QList<qint64> pictures; // large image objects, once per drawing
    QList<qint64> small;    // smaller image objects and inline images
    QList<qint64> slanted;  // diagonal lines and curves
    int paths = 0;          // painting operators met
    int depth = 0;          // form nesting while scanning
    QPointF at;
    QPointF start;
};

// A key of four coordinates, each rounded to a quarter unit; stable within
// one run only.
qint64 markKey(double a, double b, double c, double d);

// One opened PDF whose pages are tallied. Null when the file does not
// open, asks for a password or has no pages.
class PdfPages {
public:
    static std::unique_ptr<PdfPages> open(const QString& path);
    ~PdfPages();
    int count() const;
    // Page `page`, from 1; an empty tally for a page that cannot be read.
    Drawn tally(int page) const;

private:
    struct Document;
    explicit PdfPages(std::unique_ptr<Document> document);
    std::unique_ptr<Document> m_document;
};

// The marks a page template repeats (letterheads, logos, frames): those on
// more than 2 of at most 8 sampled pages; none below 4 pages.
QSet<qint64> repeatedMarks(const PdfPages& pdf);
// How many of the marks are not among those the template repeats.
qsizetype countNotAlike(const QList<qint64>& marks, const QSet<qint64>& repeated);
bool pageIsDrawn(const Drawn& drawn, const QString& text, const QSet<qint64>& repeated);
bool pageIsDrawn(const PdfPages& pdf, int page, const QString& text, const QSet<qint64>& repeated);
// Slide `slide` (from 1): nearly wordless, or its part holds a picture,
// chart or diagram.
bool slideIsDrawn(int slide, const Deck& deck, const QString& text);

// "pages 1, 2 and 5", "slide 4".
QString pageList(const QList<int>& numbers, bool slides);
// The model's estimated cost of a picture, in tokens.
int pictureTokens(QSize size);
// Pages of an unlocked PDF, slides of a presentation; none otherwise.
std::optional<int> pageCount(const QString& path);

// Queues a picture after its label in the reply; false when the reply's
// picture budget is spent.
using AddPicture = std::function<bool(const QImage& picture, const QString& label)>;
// The sentences about the listed pages (from 1) that carry something to
// see: those sent as pictures through `add`, those left for look, and for
// PDFs the blank ones. Empty when there is nothing to say.
QString drawnNote(const QString& title, const QString& path, const QList<int>& pages, const QHash<int, QString>& texts,
                  const AddPicture& add);

// A Word file as markdown-like text with "[picture N]" markers, and those
// pictures' data in marker order; none for a file without pictures.
struct WordText {
    QString text;
    QList<QByteArray> pictures;
};
std::optional<WordText> docxText(const QString& path);
QString inlineText(const std::vector<DocInline>& inlines, QList<QByteArray>& pictures);
QString blockText(const DocBlock& block, QList<QByteArray>& pictures);
QString blocksText(const std::vector<DocBlock>& blocks, QList<QByteArray>& pictures);
QString rowText(const DocRow& row, QList<QByteArray>& pictures);

} // namespace CoworkerFiles

} // namespace corbelia
