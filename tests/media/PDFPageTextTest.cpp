#include "media/PDFPageText.h"
#include "support/SourcePlaces.h"

#include "support/MiniPDF.h"
#include "support/TestSupport.h"

#include <poppler-qt6.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class PDFPageTextTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    }
    QTemporaryDir m_folder;
};

// What the Qt page gives as the text of the page as shown.
QStringList qtPageTexts(const QString& path)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    QStringList texts;
    if (!document) return texts;
    for (int i = 0; i < document->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        texts << page->text(QRectF(QPointF(0, 0), page->pageSizeF()));
    }
    return texts;
}

} // namespace

// One layout gives the text the Qt page's two did, page for page: a page
// of columns laid out by an office suite, pages turned every way, on either
// side longer, and pages cropped off their origin.
TEST_F(PDFPageTextTest, GivesTheTextOfThePageAsShown)
{
    test::MiniPDF turned;
    for (int rotate : {0, 90, 180, 270}) {
        for (bool wide : {false, true}) {
            test::MiniPDF::Page page;
            page.width = wide ? 842 : 595;
            page.height = wide ? 595 : 842;
            page.rotate = rotate;
            for (int line = 0; line < 6; ++line)
                page.lines << QStringLiteral("Turned %1 wide %2 line %3 of the letter").arg(rotate).arg(wide).arg(line);
            turned.pages.push_back(page);
            // Off the origin, cutting the later lines and the lines' ends.
            page.cropBox = wide ? "20 510 200 595" : "20 760 200 842";
            turned.pages.push_back(page);
        }
    }
    const QString files[] = {
        test::sourcePath(u"tests/search/fixtures/libreoffice-harvest.pdf"),
        write(QStringLiteral("turned.pdf"), turned.bytes()),
        write(QStringLiteral("pages.pdf"), test::MiniPDF::text(3, 12).bytes()),
    };
    for (const QString& path : files) {
        const QStringList expected = qtPageTexts(path);
        ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
        const PDFPageText layer(path);
        ASSERT_TRUE(layer.isOpen()) << path.toStdString();
        ASSERT_EQ(layer.pageCount(), expected.size()) << path.toStdString();
        for (int i = 0; i < layer.pageCount(); ++i) EXPECT_EQ(layer.text(i), expected[i]) << path.toStdString() << " page " << i;
    }
    // Every turned page keeps words of its own, the cropped ones fewer.
    const QStringList turnedTexts = qtPageTexts(files[1]);
    for (qsizetype i = 0; i < turnedTexts.size(); ++i) {
        EXPECT_TRUE(turnedTexts[i].contains(QStringLiteral("line 2 of the l"))) << i;
        EXPECT_EQ(turnedTexts[i].contains(QStringLiteral("line 3")), i % 2 == 0) << i;
    }
}

// A file that does not open or needs a password has no pages to read, a
// page past the last has no text, and a page whose drawing outlasts the
// budget is read as having none.
TEST_F(PDFPageTextTest, ReadsNothingItCannotReadInTime)
{
    const QString locked = test::sourcePath(u"tests/viewers/fixtures/secret.pdf");
    const QString damaged = write(QStringLiteral("damaged.pdf"), "%PDF-1.4 nothing");
    for (const QString& path : {locked, damaged, m_folder.filePath(QStringLiteral("missing.pdf"))}) {
        const PDFPageText layer(path);
        EXPECT_FALSE(layer.isOpen()) << path.toStdString();
        EXPECT_EQ(layer.pageCount(), 0);
        EXPECT_EQ(layer.text(0), QString());
    }
    const PDFPageText sound(write(QStringLiteral("sound.pdf"), test::MiniPDF::text(1, 2).bytes()));
    EXPECT_TRUE(sound.text(0).startsWith(QStringLiteral("Page 1 line 1:")));
    EXPECT_EQ(sound.text(1), QString());
    EXPECT_EQ(sound.text(-1), QString());
    const PDFPageText endless(write(QStringLiteral("endless.pdf"), test::MiniPDF::endlessDrawing()));
    ASSERT_TRUE(endless.isOpen());
    EXPECT_EQ(endless.text(0, std::chrono::milliseconds(50)), QString());
}
