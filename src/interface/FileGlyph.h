#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace corbelia {

// The glyph that tells a file's kind where no picture of it is shown: a
// symbol for pictures, films, sound, archives, tables, text and code, or a
// coloured document with a letter for PDF, Word, spreadsheet and slides.
struct FileGlyphChoice {
    QString text;  // a symbol name, or the letter(s)
    std::optional<QColor> color;
    bool lettered = false;
    bool operator==(const FileGlyphChoice&) const = default;
};
FileGlyphChoice fileGlyph(const QString& mime, const QString& name);
// The word for a file's kind that its glyph stands for: "PDF", "Document",
// "Spreadsheet", "Presentation", "Image", "Video", ... else "File".
QString fileKindWord(const QString& mime, const QString& name);

// Paints a file glyph in a `size` box; links show the globe.
void paintFileGlyph(QPainter& painter, const QRectF& box, const QString& mime, const QString& title, double size,
                    const QColor& tint, bool isLink);
// The coloured page with a white letter in its lower body.
void paintLetteredDoc(QPainter& painter, const QRectF& box, const QString& letter, const QColor& color, double size);
// The letter's font size, tracking and downward shift for a doc of `size`.
struct LetterMetrics {
    double fontSize, tracking, shift;
};
LetterMetrics letteredDocMetrics(const QString& letter, double size);

} // namespace corbelia
