#include "support/AppQueries.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// The share of dark pixels in the band of the window's top strip where its
// menus are drawn: menu words alone darken a few; a pill drawn under them
// darkens most.
double darkShareUnderTheMenus(const QImage& shot)
{
    int dark = 0, all = 0;
    for (int y = 30; y < 55; ++y)
        for (int x = 122; x < 330; ++x, ++all)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    return double(dark) / all;
}

} // namespace

// Files of each kind opened full-window in the real program: the viewer's
// top row starts right of the menus drawn in the window's top strip. The
// shots are kept for a person to look at.
TEST(DriverViewersEndToEnd, EachKindOfFileOpensFullWindowClearOfTheMenus)
{
    test::AppProcess app;
    const QString space = app.libraryRoot() + QStringLiteral("/My Space/");
    QDir().mkpath(space);
    const QString tests = test::sourcePath(u"tests/");
    const QStringList files = {"viewers/fixtures/text.pdf", "office/fixtures/npm-docx-features.docx",
                               "viewers/fixtures/exceljs-basic.xlsx", "office/fixtures/slides.pptx",
                               "viewers/fixtures/markdown/readme-tables.md"};
    for (const QString& file : files) ASSERT_TRUE(QFile::copy(tests + file, space + file.section(u'/', -1)));
    ASSERT_TRUE(app.start());
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    for (const QString& file : files) {
        const QString name = file.section(u'/', -1);
        std::optional<QString> id;
        ASSERT_TRUE(test::waitUntil([&] { return (id = test::idOf(app, name)).has_value(); }, std::chrono::seconds(20)))
            << name.toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) == u"corbelia::CanvasScreen"; },
                                    std::chrono::seconds(10)));
        app.append(QStringLiteral("openid ") + *id);
        ASSERT_TRUE(test::waitUntil([&] { return test::hitAt(app, 720, 500) != u"corbelia::CanvasScreen"; },
                                    std::chrono::seconds(10)))
            << name.toStdString();
        const QString shotName = QStringLiteral("viewer-window-") + name.section(u'.', -1);
        const QString path =
            app.ask(QStringLiteral("shot ") + shotName, QStringLiteral("TestDriver: shot ")).section(u' ', 0, 0);
        QImage shot;
        ASSERT_TRUE(test::waitUntil([&] { return !(shot = QImage(path)).isNull(); }));
        const QString kept = test::buildDir() + QStringLiteral("/shots/") + shotName + QStringLiteral(".png");
        QFile::remove(kept);
        QFile::copy(path, kept);
        EXPECT_LT(darkShareUnderTheMenus(shot), 0.3) << name.toStdString();
        app.append(QStringLiteral("key 53")); // Escape closes the viewer
    }
}
