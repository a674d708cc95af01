#include "coworker/tools/ToolDocuments.h"

#include "coworker/engine/CoworkerPrompt.h"
#include "office/slides/Deck.h"

#include <QStringList>
#include <algorithm>
#include <memory>
#include <poppler-qt6.h>

namespace corbelia::ToolDocuments {

namespace {

std::unique_ptr<Poppler::Document> openPDF(const QString& path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked() || document->numPages() < 1) return nullptr;
    return document;
}

} // namespace

std::optional<std::pair<QString, int>> pdfText(const QString& path, int from, int to)
{
    const std::unique_ptr<Poppler::Document> document = openPDF(path);
    if (!document) return std::nullopt;
    const int count = document->numPages();
    from = std::max(from, 1);
    to = std::min(to, count);
    QStringList pages;
    for (int number = from; number <= to; ++number) {
        const std::unique_ptr<Poppler::Page> page = document->page(number - 1);
        const QString words = page ? CoworkerPrompt::tidy(page->text(QRectF())) : QString();
        if (!words.isEmpty()) pages << QStringLiteral("[page ") + QString::number(number) + QStringLiteral("]\n") + words;
    }
    return std::make_pair(pages.join(QStringLiteral("\n\n")), count);
}

std::optional<std::pair<QImage, int>> pdfPicture(const QString& path, int page, int longest)
{
    const std::unique_ptr<Poppler::Document> document = openPDF(path);
    if (!document) return std::nullopt;
    const int count = document->numPages();
    const std::unique_ptr<Poppler::Page> shown = document->page(std::clamp(page, 1, count) - 1);
    if (!shown) return std::nullopt;
    const QSizeF points = shown->pageSizeF();
    const double side = std::max(points.width(), points.height());
    if (side <= 0) return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const double dpi = 72.0 * longest / side;
    QImage picture = shown->renderToImage(dpi, dpi);
    if (picture.isNull()) return std::nullopt;
    if (std::max(picture.width(), picture.height()) > longest)
        picture = picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return std::make_pair(picture, count);
}

std::optional<Slide> slidePicture(const QString& path, int slide, int width)
{
    const std::shared_ptr<Deck> deck = Deck::open(path);
    if (!deck || deck->slides().isEmpty()) return std::nullopt;
    const int count = int(deck->slides().size());
    const int number = std::clamp(slide, 1, count);
    const QImage picture = deck->image(number - 1, width);
    if (picture.isNull()) return std::nullopt;
    return Slide{picture, number, count};
}

} // namespace corbelia::ToolDocuments
