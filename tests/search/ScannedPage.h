#pragma once

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

namespace corbelia::test {

// Writes a PDF whose one page is only a picture of printed words, as a
// scanner makes it: no text layer at all.
inline void writeScannedPage(const QString& path, const QStringList& lines)
{
    QImage page(1275, 1650, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(120, 240 + i * 110, lines[i]);
    painter.end();
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(150);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter onPaper(&writer);
    onPaper.drawImage(QRect(0, 0, writer.width(), writer.height()), page);
    onPaper.end();
}

} // namespace corbelia::test
