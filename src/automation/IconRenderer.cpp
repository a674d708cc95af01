/*
 * Draws the application icon with the folder card's own painting code and writes it out as PNG
 * files with a JSON index. renderIcons() renders one IconView into images of different sizes; each
 * render goes through paintEvent() to draw(), which works in fixed units of `side`, so that
 * scaling alone sets the size.
 */
#include "automation/IconRenderer.h"

#include "canvas/cards/FolderCardView.h"
#include "library/FolderPeek.h"
#include "library/Library.h"
#include "media/CardEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

namespace corbelia {

IconView::IconView(QWidget* parent)
    : QWidget(parent)
{
    resize(int(side), int(side));
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.scale(width() / side, height() / side);
    draw(painter);
}

void IconView::draw(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    QLinearGradient paper(square.topLeft(), square.bottomLeft());
    paper.setColorAt(0, QColor(0xFB, 0xFB, 0xFC));
    paper.setColorAt(1, QColor(0xEF, 0xEF, 0xF3));
    painter.fillRect(square, paper);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.09f));
    // Dot centres start half a step in, at 32, 96, 160 and so on.
    for (double y = 32; y < side; y += 64)
        for (double x = 32; x < side; x += 64) painter.drawEllipse(QPointF(x, y), 4, 4);

    // The folder card's drawing at its own size, grown about its centre and
    // set a little below the middle so that the peeking sheets stay inside.
    static const QList<FolderPeek> peeks = {
        {QStringLiteral("a"),
         NodeKind::file,
         NodeColor::gray,
         QStringLiteral("application/pdf"),
         QStringLiteral("a.pdf"),
         {}},
        {QStringLiteral("b"), NodeKind::page, NodeColor::gray, QString(), QStringLiteral("Notes"), {}},
        {QStringLiteral("c"),
         NodeKind::file,
         NodeColor::gray,
         QStringLiteral("text/plain"),
         QStringLiteral("c.txt"),
         {}},
    };
    // The peeks are no items of any library: a scratch one, empty, lets
    // them draw as the plain sheets of items it does not hold.
    static QTemporaryDir scratch;
    // Both are static, so the renders share one library. The directory is declared first and is
    // therefore destroyed after the library that uses it.
    static Library library(scratch.path());
    CardEnv env;
    env.library = &library;
    env.fadeIn = false;
    FolderIconView folder;
    folder.follow(std::nullopt, 0, env);
    // Moves the origin before scaling, so the 40 is in icon units. The rectangle is centred on
    // that origin and its 120 by 96 grows to 744 by 595.2.
    painter.translate(side / 2, side / 2 + 40);
    painter.scale(6.2, 6.2);
    folder.paint(painter, QRectF(-60, -48, 120, 96), NodeColor::blue, &peeks, 0, 6, 0, env);
    painter.restore();
}

namespace {

bool writeReplacing(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(), which fails if a
    // write did, so an old file survives a failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

} // namespace

std::optional<int> renderIcons(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--render-icon"));
    // A missing flag, or one with no folder after it, gives no value, as distinct from the 0 of a
    // finished run.
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    const QDir folder(arguments.at(at + 1));
    QDir().mkpath(folder.path());
    IconView view;
    QJsonArray images;
    for (const int size : {16, 32, 128, 256, 512})
        for (const int scale : {1, 2}) {
            const int pixels = size * scale;
            QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            if (picture.isNull()) continue;
            // A new QImage holds uninitialised pixels, so it has to be cleared before painting.
            picture.fill(Qt::transparent);
            {
                // The inner block ends the painter before the image is saved.
                QPainter painter(&picture);
                painter.scale(pixels / IconView::side, pixels / IconView::side);
                // With DrawChildren alone, Qt leaves out the widget's window background.
                view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            const QString name =
                QStringLiteral("icon_%1x%1%2.png").arg(size).arg(scale == 2 ? QStringLiteral("@2x") : QString());
            picture.save(folder.filePath(name), "PNG");
            images.append(QJsonObject{{QStringLiteral("idiom"), QStringLiteral("mac")},
                                      {QStringLiteral("size"), QStringLiteral("%1x%1").arg(size)},
                                      {QStringLiteral("scale"), QStringLiteral("%1x").arg(scale)},
                                      {QStringLiteral("filename"), name}});
        }
    // QJsonObject keeps its keys sorted, as the catalogue's own writer does.
    const QJsonObject contents{
        {QStringLiteral("images"), images},
        {QStringLiteral("info"),
         QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("author"), QStringLiteral("xcode")}}}};
    writeReplacing(folder.filePath(QStringLiteral("Contents.json")),
                   QJsonDocument(contents).toJson(QJsonDocument::Indented));
    return 0;
}

} // namespace corbelia
