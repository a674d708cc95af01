/*
 * Finds the misspelled words of one paragraph and draws waves under them. draw asks misspelled for
 * the ranges at each paint, and misspelled filters out what should not be checked before it turns
 * to the cached dictionary verdicts. Positions count from the start of the paragraph throughout,
 * which is also how QTextLayout counts them.
 */
#include "pages/tools/PageSpelling.h"

#include "pages/document/PageKeys.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"
#include "platform/SpellCheck.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace corbelia::PageSpelling {

namespace {

// The dictionary's verdicts, kept for the words pages show. Cleared whole
// when it grows past a size no page needs.
bool spelledRight(const QString& word) {
    static QHash<QString, bool> verdicts;
    if (const auto it = verdicts.constFind(word); it != verdicts.constEnd()) return *it;
    if (verdicts.size() > 50000) verdicts.clear();
    const bool right = SpellCheck::shared().isCorrect(word);
    verdicts.insert(word, right);
    return right;
}

// Parts of the paragraph never checked: inline code, links and chips.
std::vector<bool> skipped(const QTextBlock& block) {
    // One flag per character; block.length() includes the paragraph separator, so every index into
    // the text is covered.
    std::vector<bool> out(size_t(std::max(block.length(), 0)), false);
    const int code = PageTextBridge::property(PageKey::code);
    const int link = PageTextBridge::property(PageKey::link);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        const bool skip = format.property(code).toBool() || !format.property(link).toString().isEmpty() ||
                          format.isImageFormat() || format.objectType() != QTextFormat::NoObject;
        if (!skip) continue;
        // Fragment positions count from the start of the document. In a block at 100, a fragment
        // at 104 of length 3 sets flags 4 to 6.
        for (int i = f.position() - block.position(); i < f.position() - block.position() + f.length(); ++i)
            if (i >= 0 && i < int(out.size())) out[size_t(i)] = true;
    }
    return out;
}

} // namespace

std::vector<std::pair<int, int>> misspelled(const QTextBlock& block, std::optional<int> caret) {
    std::vector<std::pair<int, int>> out;
    if (!block.isValid() || PageStyle::block(block) == Block::code || PageStyle::block(block) == Block::raw) return out;
    const QString text = block.text();
    if (text.isEmpty()) return out;
    const std::vector<bool> skip = skipped(block);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    int start = -1;
    while (words.position() < text.size()) {
        const QTextBoundaryFinder::BoundaryReasons reasons = words.boundaryReasons();
        // The start is read before moving on and the end after it, so a boundary that ends one
        // word and starts the next serves both.
        if (reasons & QTextBoundaryFinder::StartOfItem) start = words.position();
        if (words.toNextBoundary() < 0) break;
        if (start < 0 || !(words.boundaryReasons() & QTextBoundaryFinder::EndOfItem)) continue;
        const int end = words.position();
        const QString word = text.mid(start, end - start);
        const int from = start;
        // Reset at once, so the space or punctuation that follows is not taken for a word.
        start = -1;
        if (word.size() < 2) continue;
        bool letters = true;
        // A digit or other sign rules out the whole word; straight and curly apostrophes are
        // allowed, as in "don't".
        for (const QChar c : word)
            if (!c.isLetter() && c != u'\'' && c != u'\u2019') letters = false;
        if (!letters) continue;
        bool left = false;
        for (int i = from; i < end; ++i)
            if (skip[size_t(i)]) left = true;
        // Both ends count as inside: for a word at 6 to 10, a caret at 10 still holds the mark
        // back, and at 11 the word is checked. One skipped character is enough to leave a word
        // out.
        if (left || (caret && *caret >= from && *caret <= end)) continue;
        if (!spelledRight(word)) out.emplace_back(from, end - from);
    }
    return out;
}

void draw(QPainter& p, const QTextBlock& block, QPointF point, std::optional<int> caret) {
    const QTextLayout* layout = block.layout();
    // A paragraph that has not been laid out has no lines to place marks on.
    if (!layout || layout->lineCount() == 0) return;
    const std::vector<std::pair<int, int>> words = misspelled(block, caret);
    if (words.empty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 59, 48, 220), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (const auto& [start, length] : words) {
        const QTextLine line = layout->lineForTextPosition(start);
        if (!line.isValid()) continue;
        const double x0 = point.x() + line.cursorToX(start);
        // A word that wraps is marked up to the end of the line it starts on.
        const double x1 = point.x() + line.cursorToX(std::min(start + length, line.textStart() + line.textLength()));
        const double y = point.y() + line.y() + line.ascent() + 2.2;
        // A wave of 4 points' pitch, 1.1 up and down.
        QPainterPath wave;
        wave.moveTo(x0, y);
        bool up = true;
        // Stops before passing the word's end: from 10 to 17 the points fall at 12, 14 and 16, the
        // first one up.
        for (double x = x0 + 2; x <= x1; x += 2, up = !up) wave.lineTo(x, y + (up ? -1.1 : 1.1));
        p.drawPath(wave);
    }
    p.restore();
}

} // namespace corbelia::PageSpelling
