/*
 * Decides which pages or slides need to be seen as well as read, sends them as pictures and words
 * a note about them. drawnNote() leads: it opens the file, tests each requested page with
 * pageIsDrawn() or slideIsDrawn(), renders those that pass and hands them to the caller's `add`
 * until it refuses. The PDF test weighs a page's tally, less the marks its template repeats,
 * against the number of letters in its text. The slide test looks at the letters first and then in
 * the slide's XML.
 */
#include "coworker/engine/CoworkerFiles.h"

#include "coworker/engine/CoworkerPrompt+Pictures.h"
#include "library/CloudFiles.h"
#include "office/slides/Deck.h"

#include <QFileInfo>
#include <QStringList>
#include <cmath>

namespace corbelia::CoworkerFiles {

namespace {

// Characters that are not white space; line breaks count as white space.
qsizetype letterCount(const QString& text)
{
    qsizetype count = 0;
    // Counted by code point, so a character outside the basic plane, such as an emoji, counts once
    // and not as two halves.
    for (const char32_t c : text.toUcs4())
        if (!QChar::isSpace(c)) ++count;
    return count;
}

QString capitalised(QString text)
{
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

} // namespace

qsizetype countNotAlike(const QList<qint64>& marks, const QSet<qint64>& repeated)
{
    // A mark listed twice counts twice, so three drawings of one small image reach the threshold
    // of three in pageIsDrawn().
    qsizetype count = 0;
    for (qint64 mark : marks)
        if (!repeated.contains(mark)) ++count;
    return count;
}

bool pageIsDrawn(const Drawn& drawn, const QString& text, const QSet<qint64>& repeated)
{
    const qsizetype big = countNotAlike(drawn.pictures, repeated);
    const qsizetype small = countNotAlike(drawn.small, repeated);
    const qsizetype slanted = countNotAlike(drawn.slanted, repeated);
    // Enough on their own, however much text there is: one large picture, three small ones or 24
    // slanted strokes that the template does not repeat.
    if (big > 0 || small >= 3 || slanted >= 24) return true;
    const qsizetype letters = letterCount(text);
    // A drawing with little text, or a nearly wordless page with anything drawn.
    if (letters <= 499 && drawn.paths > 99) return true;
    // With 39 letters or fewer, a single small image or slanted stroke is enough.
    return letters <= 39 && (small > 0 || slanted > 0);
}

bool pageIsDrawn(const PdfPages& pdf, int page, const QString& text, const QSet<qint64>& repeated)
{
    return pageIsDrawn(pdf.tally(page), text, repeated);
}

bool slideIsDrawn(int slide, const Deck& deck, const QString& text)
{
    if (slide < 1 || slide > deck.slides().size()) return false;
    // Tested first, so a slide with few words passes without its part being unpacked.
    if (letterCount(text) < 60) return true;
    // Slides are numbered from 1 but stored from 0. A part that cannot be had within the limit
    // counts as not drawn.
    const std::optional<QByteArray> part = deck.zip().data(deck.slides().at(slide - 1), Deck::partLimit);
    if (!part) return false;
    const QString xml = QString::fromUtf8(*part);
    return xml.contains(QLatin1String("<p:pic")) || xml.contains(QLatin1String("drawingml/2006/chart")) ||
           xml.contains(QLatin1String("drawingml/2006/diagram"));
}

QString pageList(const QList<int>& numbers, bool slides)
{
    QString out = slides ? QStringLiteral("slide") : QStringLiteral("page");
    if (numbers.size() > 1) out += u's';
    QStringList shown;
    for (int number : numbers) shown << QString::number(number);
    out += u' ';
    // One number needs no joining; an empty list leaves the bare word and a space, so callers
    // check for that first.
    if (shown.size() <= 1) return out + shown.join(QString());
    const QString last = shown.takeLast();
    return out + shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

int pictureTokens(QSize size)
{
    const double w = size.width(), h = size.height();
    if (w < 1 || h < 1) return 0;
    // The picture is scaled down, never up, to fit both the longest side and the area: 1000 by 750
    // fits as it is and gives 1000, while 2000 by 2000 is held by the area and gives 1533.
    const double s = std::min({1.0, 1568.0 / std::max(w, h), std::sqrt(1.15e6 / (w * h))});
    return int((s * w) * (s * h) / 750);
}

std::optional<int> pageCount(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf")) {
        if (const std::unique_ptr<PdfPages> pdf = PdfPages::open(path)) return pdf->count();
        return std::nullopt;
    }
    if (extension == QLatin1String("pptx")) {
        if (const std::shared_ptr<Deck> deck = Deck::open(path)) return int(deck->slides().size());
    }
    return std::nullopt;
}

QString drawnNote(const QString& title, const QString& path, const QList<int>& pages, const QHash<int, QString>& texts,
                  const AddPicture& add)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    // A placeholder is left alone, because opening it would need content that is not on disk.
    if (pages.isEmpty() || isDataless(path)) return {};
    const QString quotedTitle = QStringLiteral("“") + title + QStringLiteral("”");
    const bool slides = extension == QLatin1String("pptx");
    QList<int> drawn;
    int count = 0;
    // Renders one page by its number. It refers to locals of this function, so it must not be kept
    // beyond the call.
    std::function<std::optional<QImage>(int)> draw;
    std::unique_ptr<PdfPages> pdf;
    std::shared_ptr<Deck> deck;
    if (extension == QLatin1String("pdf")) {
        pdf = PdfPages::open(path);
        if (!pdf) return {};
        count = pdf->count();
        const QSet<qint64> repeated = repeatedMarks(*pdf);
        // A page with no entry in `texts` is tested as if it had no words, which makes it easier
        // to count as drawn.
        for (int page : pages)
            if (page >= 1 && page <= count && pageIsDrawn(*pdf, page, texts.value(page), repeated)) drawn << page;
        draw = [&path](int page) { return CoworkerPrompt::pagePicture(path, page, std::nullopt).first; };
    } else if (slides) {
        deck = Deck::open(path);
        if (!deck) return {};
        count = int(deck->slides().size());
        for (int slide : pages)
            if (slide >= 1 && slide <= count && slideIsDrawn(slide, *deck, texts.value(slide))) drawn << slide;
        draw = [&deck](int slide) -> std::optional<QImage> {
            QImage picture = deck->image(slide - 1, CoworkerPrompt::longestSide);
            if (picture.isNull()) return std::nullopt;
            return picture;
        };
    } else {
        return {};
    }

    const QString noun = slides ? QStringLiteral("Slide") : QStringLiteral("Page");
    QList<int> shown;
    for (int page : drawn) {
        const std::optional<QImage> picture = draw(page);
        // A page that fails to render is passed over and ends up among the unshown ones, while the
        // next is still tried.
        if (!picture) continue;
        const QString label = noun + u' ' + QString::number(page) + QStringLiteral(" of ") + quotedTitle +
                              QStringLiteral(", as it looks:");
        // The budget is spent, so this page and those after it are left for the second sentence.
        // With 2, 5 and 7 drawn and 7 refused, the note says that pages 2 and 5 follow and that
        // page 7 has something to see too.
        if (!add(*picture, label)) break;
        shown << page;
    }
    QList<int> unshown;
    for (int page : drawn)
        if (!shown.contains(page)) unshown << page;

    QStringList sentences;
    if (!shown.isEmpty()) {
        const bool one = shown.size() == 1;
        sentences << capitalised(pageList(shown, slides)) +
                         (one ? QStringLiteral(" follows") : QStringLiteral(" follow")) +
                         (one ? QStringLiteral(" as a picture") : QStringLiteral(" as pictures")) +
                         QStringLiteral(": what's on ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
                         QStringLiteral(" isn't all in words.");
    }
    if (!unshown.isEmpty()) {
        const bool one = unshown.size() == 1;
        sentences << capitalised(pageList(unshown, slides)) + (one ? QStringLiteral(" has") : QStringLiteral(" have")) +
                         QStringLiteral(" something to see too: look shows ") +
                         (one ? QStringLiteral("it") : QStringLiteral("each")) + u'.';
    }
    // A slide without words already counts as drawn through slideIsDrawn(), so blank ones are
    // looked for in PDFs alone.
    if (!slides) {
        QList<int> blank;
        for (int page : pages)
            if (page >= 1 && page <= count && texts.value(page).trimmed().isEmpty() && !drawn.contains(page))
                blank << page;
        if (!blank.isEmpty())
            sentences << capitalised(pageList(blank, false)) +
                             (blank.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                             QStringLiteral(" blank.");
    }
    return sentences.join(u' ');
}

} // namespace corbelia::CoworkerFiles
