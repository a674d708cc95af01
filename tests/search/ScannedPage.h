#pragma once

#include <QImage>
#include <QList>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace corbelia::test {

// A page of printed lines as a scanner sees it, at 150 dots an inch: in
// type `size` pixels high, a line every `step` pixels from `from`.
inline QImage scannedPicture(const QStringList& lines, int size = 64, int step = 110, QPoint from = {120, 240})
{
    QImage page(1275, 1650, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(from.x(), from.y() + i * step, lines[i]);
    painter.end();
    return page;
}

// Writes a PDF whose pages are only pictures, as a scanner makes it: no
// text layer at all.
inline void writeScannedPages(const QString& path, const QList<QImage>& pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(150);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter onPaper(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) writer.newPage();
        onPaper.drawImage(QRect(0, 0, writer.width(), writer.height()), pages[i]);
    }
    onPaper.end();
}

// A scanned PDF of one page of printed words.
inline void writeScannedPage(const QString& path, const QStringList& lines)
{
    writeScannedPages(path, {scannedPicture(lines)});
}

} // namespace corbelia::test
