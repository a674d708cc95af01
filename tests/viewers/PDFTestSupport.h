#pragma once

#include "support/MiniPDF.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include "sketch/FileSketch.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PDFState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>

namespace corbelia::test {

inline QString fixture(const char* name)
{
    return test::sourcePath(u"tests/viewers/fixtures/") + QString::fromLatin1(name);
}

// An office converter on PATH that turns any file into the PDF fixture
// with the file's name, as the real one lays out its output.
struct FakeConverter {
    QTemporaryDir dir;
    QByteArray path = qgetenv("PATH");
    explicit FakeConverter(const char* pdf = "text.pdf")
    {
        const QString script = dir.filePath(QStringLiteral("soffice"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nname=$(basename \"$8\")\ncp '%1' \"$7/${name%.*}.pdf\"\n")
                       .arg(fixture(pdf))
                       .toUtf8());
        file.close();
        QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
        qputenv("PATH", dir.path().toUtf8() + ':' + path);
    }
    ~FakeConverter() { qputenv("PATH", path); }
};

// The find's marks as painted over a page, over its white or its text: the
// current match orange, the others yellow.
inline bool litAsCurrent(const QColor& c)
{
    return c.red() > 150 && c.red() - c.green() > 45 && c.green() - c.blue() > 40;
}
inline bool litAsMatch(const QColor& c)
{
    return c.red() > 100 && c.red() - c.green() < 35 && c.green() - c.blue() > 60;
}

// What the pages view paints now at the middle of a selection's first box;
// none when that lies outside the view.
inline std::optional<QColor> paintedAt(PDFPagesView& pages, const PDFSelection& selection)
{
    if (!selection.hasPage() || selection.boxes.empty()) return std::nullopt;
    const QPoint at = pages.convertRectFromPage(selection.boxes.front(), selection.page).center().toPoint();
    if (!pages.viewport()->rect().contains(at)) return std::nullopt;
    return pages.viewport()->grab().toImage().pixelColor(at * pages.viewport()->devicePixelRatioF());
}

// The pages on which the view paints something `lit` now.
template <typename Lit>
std::set<int> pagesPainted(PDFPagesView& pages, Lit lit)
{
    const QImage shot = pages.viewport()->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    std::set<int> found;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (lit(shot.pixelColor(x, y)))
                if (const std::optional<int> page = pages.pageAt(QPointF(x, y) / ratio, false)) found.insert(*page);
    return found;
}

// Whether a page's overlay shows the held picture of its page now, as it
// paints in sight: the picture lies opaque over all of it, where the
// overlay's own marks leave some of the page clear.
inline bool coverShown(QWidget& overlay)
{
    const QRect visible = overlay.visibleRegion().boundingRect() & overlay.rect();
    if (visible.isEmpty()) return false;
    QImage shot(visible.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    overlay.render(&shot, QPoint(), QRegion(visible), {});
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if (qAlpha(line[x]) == 0) return false;
    }
    return true;
}

// A PDF shown in a window of its own, with its state, its drawings and the
// diagnostic lines it writes.
struct ShownPDF {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PDFState state;
    FileSketch sketch;
    PDFKitView* view = nullptr;
    QStringList lines;

    ShownPDF(const QString& path, QSize size = {700, 900}, bool withSketch = false, std::optional<int> page = {})
    {
        state.reduceMotion = [] { return true; };
        window->resize(size);
        PDFKitView::Inputs inputs;
        inputs.url = path;
        inputs.state = &state;
        inputs.version = 1;
        inputs.sketch = withSketch ? &sketch : nullptr;
        inputs.page = page;
        inputs.nodeID = QStringLiteral("node");
        view = new PDFKitView(inputs, window.get());
        view->logLine = [this](const QString& line) { lines << line; };
        view->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
    }
    // Loaded, and placed: the view puts a fresh document at its top once more
    // on the next turn of the event loop and only then draws again, so a
    // move made before that would be undone.
    bool waitLoaded()
    {
        return waitUntil([this] { return state.loaded() && pages()->updatesEnabled(); }, std::chrono::seconds(30));
    }
    PDFPagesView* pages() const { return view->pagesView(); }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : lines) n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

} // namespace corbelia::test
