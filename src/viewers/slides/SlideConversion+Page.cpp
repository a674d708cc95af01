#include "viewers/slides/SlideConversion.h"

#include "media/PDFRender.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <poppler-qt6.h>

#include <cmath>
#include <memory>

namespace corbelia::SlideConversion {

namespace {

QString px(double v)
{
    return QString::number(v, 'f', 2);
}

// One slide: its picture, and its words laid over it in clear ink so that
// the slide's text can be picked and copied. A slide whose words take past
// the render budget is shown as its picture alone.
QString slideMarkup(Poppler::Page& page, int number, const QString& picture)
{
    const QSizeF size = page.pageSizeF();
    QString html = QStringLiteral("<div class=\"slide\" style=\"width:%1px;height:%2px\">"
                                  "<img src=\"%3\" alt=\"Slide %4\" draggable=\"false\">")
                       .arg(px(size.width()), px(size.height()), picture)
                       .arg(number);
    const std::vector<std::unique_ptr<Poppler::TextBox>> words =
        PDFRender::textWithin(page).value_or(std::vector<std::unique_ptr<Poppler::TextBox>>());
    for (const std::unique_ptr<Poppler::TextBox>& box : words) {
        const QRectF r = box->boundingBox();
        if (r.isEmpty())
            continue;
        // The document's own text is escaped: it can never become markup.
        QString word = box->text().toHtmlEscaped();
        if (box->hasSpaceAfter())
            word += QLatin1Char(' ');
        html += QStringLiteral("<span style=\"left:%1px;top:%2px;width:%3px;height:%4px;font-size:%5px\">%6</span>")
                    .arg(px(r.left()), px(r.top()), px(r.width()), px(r.height()), px(r.height() * 0.86), word);
    }
    html += QStringLiteral("</div>\n");
    return html;
}

} // namespace

std::optional<QString> previewPage(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.suffix() != QLatin1String("qlpreview"))
            continue;
        const QString page = entry.absoluteFilePath() + QStringLiteral("/Preview.html");
        if (QFileInfo(page).isFile())
            return page;
    }
    return std::nullopt;
}

bool writePreview(const QString& document, const QString& folder)
{
    std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(document);
    if (!pdf || pdf->isLocked() || pdf->numPages() < 1)
        return false;
    pdf->setRenderHint(Poppler::Document::Antialiasing);
    pdf->setRenderHint(Poppler::Document::TextAntialiasing);
    const QString preview = folder + QLatin1Char('/') + QFileInfo(document).completeBaseName() + QStringLiteral(".qlpreview");
    if (!QDir().mkpath(preview))
        return false;
    QString body;
    for (int i = 0; i < pdf->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = pdf->page(i);
        if (!page)
            return false;
        // Twice the slide's size in points, so the page stays sharp when
        // fitted to a large window, within 2400 pixels across. The converter
        // may have been handed a hostile file: a slide that draws past the
        // render budget fails the whole page of slides, as one that cannot be
        // drawn.
        const double width = std::max(page->pageSizeF().width(), 1.0);
        const double dpi = 72 * std::min(2.0, 2400 / width);
        const QImage image = PDFRender::draw(*page, dpi, dpi);
        const QString picture = QStringLiteral("slide-%1.png").arg(i + 1);
        if (image.isNull() || !image.save(preview + QLatin1Char('/') + picture, "PNG"))
            return false;
        body += slideMarkup(*page, i + 1, picture);
    }
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<title>%1</title><style>"
                       "div.slide{position:relative;overflow:hidden;background:#fff}"
                       "div.slide img{position:absolute;left:0;top:0;width:100%;height:100%;"
                       "-webkit-user-select:none;user-select:none}"
                       "div.slide span{position:absolute;color:transparent;white-space:pre;line-height:1;"
                       "font-family:sans-serif;overflow:hidden}"
                       "</style></head><body>\n%2</body></html>\n")
            .arg(QFileInfo(document).completeBaseName().toHtmlEscaped(), body);
    QSaveFile out(preview + QStringLiteral("/Preview.html"));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(html.toUtf8());
    return out.commit();
}

} // namespace corbelia::SlideConversion
