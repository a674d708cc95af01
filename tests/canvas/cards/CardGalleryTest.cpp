#include "canvas/cards/CardFaces.h"
#include "canvas/cards/FolderCardView.h"
#include "canvas/cards/TextHeads.h"
#include "library/CardGeometry.h"
#include "library/PictureStore.h"
#include "media/ImageStore.h"
#include "library/LibraryFixture.h"
#include "library/ThumbnailJPEG.h"
#include "pages/document/PageServices.h"
#include "support/MiniPDF.h"
#include "interface/Theme.h"
#include "support/HeldClock.h"
#include "support/PinnedMotion.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "media/DocThumbnail.h"
#include "viewers/text/Highlight.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// Renders every kind of card face at three zooms into build/shots/ for a
// person to look at, and checks a few pixels that show the face found its
// content.
class CardGallery : public test::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        PageServices::registerWithLibrary();
        CardGeometry::setLibrary(library.get());
        ImageStore::setTopFolder(dir.path() + QStringLiteral("/card-shots"));
        shots = test::buildDir() + QStringLiteral("/shots");
        QDir().mkpath(shots);
        env.library = library.get();
        env.changed = [this] { ++changes; };
        env.clock = [] { return 1000.25; };
        env.fadeIn = false; // the clock stands still: a fade would never end
        // As the application does: code and markup heads in the highlighter's colours.
        TextHeads::setColourer([](const QString& text, const QString& name, const QString& mime) {
            return Highlight::formatRanges(text, name, mime, TextHeads::colouringLimit);
        });
        // As the application does: Office and PDF thumbnails drawn here.
        documents.emplace(&drawer);
    }
    void TearDown() override
    {
        documents.reset();
        TextHeads::setColourer(nullptr);
        ImageStore::setTopFolder(QString());
        CardGeometry::setLibrary(nullptr);
        LibraryFixture::TearDown();
    }

    Node add(NodeKind kind, const QString& title, const std::optional<QString>& parent = std::nullopt,
             const std::optional<QString>& path = std::nullopt, const std::optional<QString>& mime = std::nullopt)
    {
        const QString id = newNodeID();
        insertNode(id, parent, kind, title, QStringLiteral("a%1").arg(++order, 4, 10, QLatin1Char('0')), path);
        qint64 size = 0;
        if (path) size = QFileInfo(root + QLatin1Char('/') + *path).size();
        library->db()->run(QStringLiteral("UPDATE nodes SET mime = ?, byte_size = ? WHERE id = ?"),
                           {mime, path ? std::optional<qint64>(size) : std::nullopt, id});
        refresh();
        return *library->node(id);
    }
    Node file(const QString& name, const QByteArray& bytes, const QString& mime,
              const std::optional<QString>& parent = std::nullopt)
    {
        test::writeFile(root + QLatin1Char('/') + name, bytes);
        return add(NodeKind::file, name, parent, name, mime);
    }
    static QByteArray png(QSize size, QColor color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QPainter p(&image);
        p.setBrush(color.darker(160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(size.width() * 0.25, size.height() * 0.2, size.width() * 0.5, size.height() * 0.6));
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Paints until the face's loads are all in, then writes the shot.
    QImage render(const QString& name, double zoom, const QSizeF& size, const std::function<void(QPainter&)>& paint)
    {
        const double scale = zoom * 1.1 * 2;
        const double margin = 70;
        QImage image;
        for (int round = 0; round < 12; ++round) {
            const int before = changes;
            image = QImage(QSize(qCeil((size.width() + 2 * margin) * scale), qCeil((size.height() + 2 * margin) * scale)),
                           QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0xF7, 0xF6, 0xF3));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(scale, scale);
            p.translate(margin, margin);
            paint(p);
            p.end();
            ImageStore::shared().waitForWork();
            TextHeads::waitForLoads();
            PageCardView::waitForLoads();
            CardGeometry::queue().waitForDone();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (changes == before && round > 0) break;
        }
        image.save(shots + QStringLiteral("/card-") + name + QStringLiteral("-") + QString::number(zoom) +
                   QStringLiteral(".png"));
        return image;
    }

    // The face of a picture's card at `zoom`, drawn once the picture is
    // measured (its card then has the picture's shape).
    QImage pictureFace(const QString& name, const Node& node, double zoom)
    {
        CardGeometry::size(node);
        CardGeometry::queue().waitForDone();
        QCoreApplication::processEvents();
        const QSizeF size = CardGeometry::size(node);
        ImageCardView face;
        return render(name, zoom, size, [&](QPainter& p) {
            face.paint(p, QRectF(QPointF(0, 0), size), node, size, zoom, false, env);
        });
    }

    // How many pixels of the card region `area` (card points) differ
    // between two renders at one zoom.
    static int differing(const QImage& a, const QImage& b, double zoom, const QRectF& area)
    {
        const double scale = zoom * 1.1 * 2;
        const QRect pixels((area.translated(70, 70).topLeft() * scale).toPoint(), (area.size() * scale).toSize());
        int n = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
        return n;
    }
    static QColor at(const QImage& image, double zoom, QPointF cardPoint)
    {
        const double scale = zoom * 1.1 * 2;
        return image.pixelColor(qRound((cardPoint.x() + 70) * scale), qRound((cardPoint.y() + 70) * scale));
    }

    QString shots;
    CardEnv env;
    int changes = 0;
    int order = 0;
    // The viewers' document drawer, registered from SetUp to TearDown.
    struct Drawer : DocumentThumbnails {
        std::optional<QImage> thumbnail(const QString& path) override
        {
            if (!DocThumbnail::documentThumbnailKinds().contains(QFileInfo(path).suffix().toLower()))
                return std::nullopt;
            return DocThumbnail::documentThumbnail(path).value_or(QImage());
        }
    } drawer;
    std::optional<ScopedProvider<DocumentThumbnails>> documents;
};

const double zooms[] = {0.5, 1, 2.5};

// A page with a heading, words and, when asked, a picture: `picture`'s
// bytes, or else a blue one made here.
QString pageDoc(bool withPicture, QByteArray picture = {})
{
    QByteArray bytes = picture;
    if (bytes.isEmpty()) {
        QImage image(QSize(400, 160), QImage::Format_RGB32);
        image.fill(QColor(0x6E, 0x83, 0xA6));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    auto text = [](const QString& type, const QString& words, QJsonObject attrs = {}) {
        QJsonObject node{{"type", type}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", words}}}}};
        if (!attrs.isEmpty()) node.insert("attrs", attrs);
        return node;
    };
    QJsonArray content{text("heading", "Plans for the spring", QJsonObject{{"level", 2}}),
                       text("paragraph", "We meet on Tuesdays to look at what the garden needs next and who brings "
                                         "the seedlings."),
                       QJsonObject{{"type", "horizontalRule"}}};
    if (withPicture)
        content.append(QJsonObject{{"type", "image"},
                                   {"attrs", QJsonObject{{"src", "data:image/png;base64," + QString::fromLatin1(bytes.toBase64())}}}});
    content.append(text("paragraph", "Tomatoes, beans and a row of sunflowers along the fence."));
    content.append(text("paragraph", "Ask about the water butt."));
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "doc"}, {"content", content}}).toJson());
}

TEST_F(CardGallery, FileFaces)
{
    QByteArray code = "#!/usr/bin/env python3\n\ndef greet(name):\n\treturn f\"Hello, {name}!\"\n\n"
                      "for who in [\"Ada\", \"Grace\", \"Linus\"]:\n    print(greet(who))\n";
    const struct {
        QString name;
        QByteArray bytes;
        QString mime;
    } kinds[] = {
        {"notes.txt", "Shopping\r\n- eggs\r\n- flour\r\n- milk\r\n\r\nCall the plumber about the tap.\r\n", "text/plain"},
        {"greet.py", code, "text/x-python"},
        {"data.json", "{\n  \"name\": \"corbelia\",\n  \"cards\": [1, 2, 3]\n}\n", "application/json"},
        {"archive.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), "application/zip"},
        {"clip.mp4", QByteArray(2048, '\1'), "video/mp4"},
        {"song.mp3", QByteArray(4096, '\2'), "audio/mpeg"},
        {"report.docx", test::readFile(test::sourcePath(u"tests/office/fixtures/npm-docx-features.docx")),
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"deck.pptx", test::readFile(test::sourcePath(u"tests/office/fixtures/slides.pptx")),
         "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"tiny.bin", QByteArray(512, '\4'), "application/octet-stream"},
    };
    test::MiniPDF pdf;
    pdf.pages.push_back({612, 792, 0, {"Quarterly report", "Sales rose in every region."}});
    const Node pdfNode = file(QStringLiteral("report.pdf"), pdf.bytes(), QStringLiteral("application/pdf"));
    QList<Node> nodes{pdfNode};
    for (const auto& k : kinds) nodes.append(file(k.name, k.bytes, k.mime));
    for (const Node& node : nodes) {
        FileCardView face;
        for (double zoom : zooms) {
            const QImage shot = render(QStringLiteral("file-") + node.title, zoom, QSizeF(176, 224),
                                       [&](QPainter& p) { face.paint(p, QRectF(0, 0, 176, 224), node, zoom, false, env); });
            EXPECT_EQ(at(shot, zoom, QPointF(170, 215)), QColor(Qt::white)) << node.title.toStdString();
        }
    }
    // The text head drew ink on its sheet; the PDF got its thumbnail.
    FileCardView notes;
    const QImage shot = render(QStringLiteral("file-head-check"), 1, QSizeF(176, 224),
                               [&](QPainter& p) { notes.paint(p, QRectF(0, 0, 176, 224), nodes[1], 1, false, env); });
    bool inked = false;
    for (int x = 16; x < 80 && !inked; ++x)
        for (int y = 16; y < 40 && !inked; ++y) inked = at(shot, 1, QPointF(x, y)).lightness() < 120;
    EXPECT_TRUE(inked);
    EXPECT_TRUE(QFileInfo::exists(library->thumbURL(pdfNode.id)));
    // A Word file shows its page and a presentation its first slide.
    for (const Node& node : nodes) {
        if (node.title.endsWith(QStringLiteral(".docx")) || node.title.endsWith(QStringLiteral(".pptx"))) {
            EXPECT_TRUE(QFileInfo::exists(library->thumbURL(node.id))) << node.title.toStdString();
        }
    }

    // Code is coloured by its language; plain text keeps the sheet's ink.
    const auto coloured = [&](const Node& node) {
        FileCardView face;
        const QImage head = render(QStringLiteral("file-colour-check"), 1, QSizeF(176, 224),
                                   [&](QPainter& p) { face.paint(p, QRectF(0, 0, 176, 224), node, 1, false, env); });
        for (int x = 12; x < 164; ++x)
            for (int y = 12; y < 120; ++y)
                if (at(head, 1, QPointF(x, y)).hsvSaturation() > 90) return true;
        return false;
    };
    EXPECT_TRUE(coloured(nodes[2])) << "greet.py";
    EXPECT_FALSE(coloured(nodes[1])) << "notes.txt";
}

TEST_F(CardGallery, PictureAndWebsiteFaces)
{
    const Node wide = file(QStringLiteral("wide.png"), png(QSize(1600, 900), QColor(0xC9, 0x79, 0x56)), "image/png");
    const Node tall = file(QStringLiteral("tall.png"), png(QSize(600, 1200), QColor(0x6F, 0x8C, 0x72)), "image/png");
    const Node broken = file(QStringLiteral("broken.png"), "not a picture", "image/png");
    for (const Node& node : {wide, tall, broken}) {
        CardGeometry::size(node);
        CardGeometry::queue().waitForDone();
        QCoreApplication::processEvents();
        const QSizeF size = CardGeometry::size(node);
        ImageCardView face;
        for (double zoom : zooms) {
            const QImage shot = render(QStringLiteral("picture-") + node.title, zoom, size, [&](QPainter& p) {
                face.paint(p, QRectF(QPointF(0, 0), size), node, size, zoom, false, env);
            });
            if (node.id != broken.id) {
                EXPECT_LT(at(shot, zoom, QPointF(size.width() / 2, size.height() / 2)).lightness(), 120);
            }
        }
    }

    const Node site = add(NodeKind::link, QStringLiteral("Garden club"));
    const Node bare = add(NodeKind::link, QStringLiteral("A site without a picture"));
    library->cardCaches().addNativeShot(site.id);
    QDir().mkpath(QFileInfo(library->shotURL(site.id)).absolutePath());
    QImage page(QSize(1280, 3000), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.fillRect(QRect(0, 0, 1280, 160), QColor(0x3A, 0x7B, 0xD5));
        p.fillRect(QRect(80, 240, 700, 60), QColor(0x1C, 0x1C, 0x1E));
        for (int i = 0; i < 12; ++i) p.fillRect(QRect(80, 360 + i * 50, 1000 - (i % 3) * 150, 20), QColor(0xC3, 0xC3, 0xC9));
    }
    ASSERT_TRUE(page.save(library->shotURL(site.id), "JPEG"));
    for (double zoom : zooms) {
        SCOPED_TRACE(zoom);
        LinkCardView loading, waiting, loaded, globe;
        const QImage spinning = render(QStringLiteral("website-loading"), zoom, QSizeF(240, 150), [&](QPainter& p) {
            loading.paint(p, QRectF(0, 0, 240, 150), site, zoom, false, true, false, env);
        });
        const QImage still = render(QStringLiteral("website-waiting"), zoom, QSizeF(240, 150), [&](QPainter& p) {
            waiting.paint(p, QRectF(0, 0, 240, 150), site, zoom, false, true, true, env);
        });
        const QImage shot = render(QStringLiteral("website-loaded"), zoom, QSizeF(240, 150), [&](QPainter& p) {
            loaded.paint(p, QRectF(0, 0, 240, 150), site, zoom, false, false, false, env);
        });
        EXPECT_EQ(at(shot, zoom, QPointF(120, 10)).blue() > 150, true);
        const QImage bareLook = render(QStringLiteral("website-globe"), zoom, QSizeF(240, 150), [&](QPainter& p) {
            globe.paint(p, QRectF(0, 0, 240, 150), bare, zoom, false, false, false, env);
        });
        // Loading shows the spinner before its words; waiting shows the words
        // alone; a site without a picture shows neither but its globe. Small
        // on screen, loading shows the card's fill alone.
        if (zoom < 0.7) {
            EXPECT_EQ(differing(spinning, still, zoom, QRectF(0, 0, 240, 150)), 0);
            continue;
        }
        const QRectF words(20, 60, 200, 30);
        EXPECT_GT(differing(spinning, still, zoom, words), 20) << "the spinner";
        EXPECT_GT(differing(spinning, bareLook, zoom, QRectF(0, 0, 240, 150)), 100);
        EXPECT_GT(differing(still, bareLook, zoom, QRectF(0, 0, 240, 150)), 100);
        bool ink = false;
        for (double x = 20; x < 220 && !ink; x += 0.5)
            ink = at(still, zoom, QPointF(x, 75)).lightness() < 190;
        EXPECT_TRUE(ink) << "“Loading website” in grey";
    }
}

// Large pictures of one colour in a palette of one bit, as an image editor
// writes them (wide, tall and wider still), show that colour all over their
// cards, not noise.
TEST_F(CardGallery, LargePalettePicturesShowTheirColour)
{
    for (const char* size : {"4000x3000", "1000x4000", "6000x1000"}) {
        SCOPED_TRACE(size);
        const QString name = QStringLiteral("palette-%1.png").arg(QLatin1String(size));
        const Node node =
            file(name, test::readFile(test::sourcePath(u"tests/canvas/fixtures/") + name), "image/png");
        for (double zoom : zooms) {
            const QImage shot = pictureFace(QStringLiteral("picture-") + name, node, zoom);
            const QSizeF card = CardGeometry::size(node);
            int off = 0;
            for (double x = 0.2; x < 0.85; x += 0.1)
                for (double y = 0.2; y < 0.85; y += 0.1) {
                    const QColor c = at(shot, zoom, QPointF(card.width() * x, card.height() * y));
                    off += std::abs(c.red() - 135) > 10 || std::abs(c.green() - 206) > 10 || std::abs(c.blue() - 235) > 10;
                }
            EXPECT_EQ(off, 0) << "zoom " << zoom;
        }
    }
}

// The text of an SVG is drawn in the first family of its list that the
// system has a face for, a generic family in the system's default face of
// its kind, as a browser draws it: not in the fallback sans face. The faces
// are the system's own answers (fontconfig's).
TEST_F(CardGallery, SVGTextIsDrawnInTheFirstFamilyOfItsListTheSystemHas)
{
    const auto systemFace = [](const QString& pattern) {
        QProcess match;
        match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), pattern});
        match.waitForFinished();
        return QString::fromUtf8(match.readAllStandardOutput());
    };
    const QString sans = systemFace(QStringLiteral("sans-serif"));
    if (sans.isEmpty()) GTEST_SKIP() << "no fc-match";
    int made = 0;
    // The card of a one-line label in the faces `asked` (attributes of its
    // text, or the rules of a style sheet before it).
    const auto look = [&](const QString& asked, const QString& sheet = {}) {
        const QString name = QStringLiteral("label-%1.svg").arg(++made);
        const QByteArray bytes =
            QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="520" height="140" viewBox="0 0 520 140">)"
                           R"(%2<rect width="520" height="140" fill="white"/>)"
                           R"(<text x="16" y="90" font-size="60" %1>Hamburg fonts</text></svg>)")
                .arg(asked, sheet)
                .toUtf8();
        return pictureFace(QStringLiteral("svg-") + name, file(name, bytes, QStringLiteral("image/svg+xml")), 1);
    };
    const auto in = [&](const QString& family) { return look(QStringLiteral("font-family=\"%1\"").arg(family)); };
    const QImage inSans = in(sans);
    const struct {
        QString asked, face, sheet;
    } cases[] = {
        {QStringLiteral(R"(font-family="Times,serif")"), systemFace(QStringLiteral("Times")), {}},
        {QStringLiteral(R"(font-family="No Such Face, serif")"), systemFace(QStringLiteral("serif")), {}},
        {QStringLiteral(R"(style="fill:black;font-family:'No Such Face',monospace")"),
         systemFace(QStringLiteral("monospace")), {}},
        {QStringLiteral(R"(class="label")"), systemFace(QStringLiteral("monospace")),
         QStringLiteral(R"(<style>.label { fill: black; font-family: "No Such Face", monospace }</style>)")},
        {QStringLiteral(R"(class="label" font-family="No Such Face")"), systemFace(QStringLiteral("monospace")),
         QStringLiteral(R"(<style>text.label, #other { font-family: monospace }</style>)")},
        {QStringLiteral(R"(class="label")"), systemFace(QStringLiteral("serif")),
         QStringLiteral(
             R"(<style type="text/css"><![CDATA[ text { font-family: 'No Such Face' , serif; } ]]></style>)")},
    };
    const QRectF whole(0, 0, 400, 400);
    for (const auto& c : cases) {
        SCOPED_TRACE((c.asked + c.sheet).toStdString());
        const QImage asked = look(c.asked, c.sheet);
        EXPECT_EQ(differing(asked, in(c.face), 1, whole), 0) << "not drawn in " << c.face.toStdString();
        if (c.face != sans) {
            EXPECT_GT(differing(asked, inSans, 1, whole), 100) << "drawn in the fallback sans";
        }
    }
}

// A page whose picture is such a palette picture shows it on its card in
// its colour too.
TEST_F(CardGallery, APagesLargePalettePictureShowsItsColourOnItsCard)
{
    const QByteArray picture =
        test::readFile(test::sourcePath(u"tests/canvas/fixtures/palette-4000x3000.png"));
    ASSERT_FALSE(picture.isEmpty());
    const Node page = add(NodeKind::page, QStringLiteral("Sky"));
    library->db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
                       {page.id, pageDoc(true, picture), 10.0});
    library->cardCaches().setStamp(page.id, 10.0);
    PageCardView face;
    for (double zoom : {1.0, 2.5}) {
        const QImage shot = render(QStringLiteral("page-palette-picture"), zoom, QSizeF(176, 224), [&](QPainter& p) {
            face.paint(p, QRectF(0, 0, 176, 224), page, zoom, false, env);
        });
        // The picture's place: the card's pixels of sky blue's hue (the
        // card fades its foot to white). Inside it, all are of that hue,
        // none of the black and white dots of a picture read wrong.
        const auto sky = [](QColor c) { return c.hsvSaturation() > 40 && std::abs(c.hsvHue() - 197) <= 8; };
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (sky(shot.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
        const double scale = zoom * 1.1 * 2;
        ASSERT_GT(box.width(), 100 * scale) << "zoom " << zoom;
        ASSERT_GT(box.height(), 8 * scale) << "zoom " << zoom;
        int off = 0;
        const QRect inner = box.adjusted(box.width() / 10, box.height() / 10, -box.width() / 10, -box.height() / 10);
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x) off += !sky(shot.pixelColor(x, y));
        EXPECT_EQ(off, 0) << "zoom " << zoom;
    }
}

// The small print goes at 0.7: a website without a picture names itself
// under its globe from that zoom on, not a hair below it.
TEST_F(CardGallery, AWebsitesTitleShowsFromZoomSevenTenths)
{
    const Node bare = add(NodeKind::link, QStringLiteral("Named under the globe"));
    const auto titleInk = [&](double zoom) {
        LinkCardView face;
        const QImage shot = render(QStringLiteral("website-title-") + QString::number(zoom), zoom, QSizeF(240, 150),
                                   [&](QPainter& p) { face.paint(p, QRectF(0, 0, 240, 150), bare, zoom, false, false, false, env); });
        int dark = 0;
        for (double y = 95; y < 115; y += 0.5)
            for (double x = 30; x < 210; x += 0.5)
                if (at(shot, zoom, QPointF(x, y)).lightness() < 200) ++dark;
        return dark;
    };
    EXPECT_EQ(titleInk(0.69), 0);
    EXPECT_GT(titleInk(0.7), 20);
}

// The folder drawing of `icon` at twice its size, 50 points of room above
// and around it, once what its peeks load has come in.
QImage folderIcon(FolderIconView& icon, const QList<FolderPeek>& peeks, const CardEnv& env)
{
    QImage image;
    for (int round = 0; round < 2; ++round) {
        image = QImage(440, 440, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xF7, 0xF6, 0xF3));
        QPainter p(&image);
        p.scale(2, 2);
        p.translate(50, 50);
        icon.paint(p, QRectF(0, 0, 120, 104), NodeColor::blue, &peeks, 0, 2, 0, env);
        p.end();
        TextHeads::waitForLoads();
        QCoreApplication::processEvents();
    }
    return image;
}

// The topmost row of pixels in which two drawings differ; none when they
// are alike.
std::optional<int> firstDifferingRow(const QImage& a, const QImage& b)
{
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return y;
    return std::nullopt;
}

// An item dragged over a folder slides in from above and rests behind the
// pocket; dropped in, it sinks and goes; taken elsewhere, it lifts out; an
// item that arrives while another leaves is not cleared with it. Seen in
// what the folder draws, step by step on a held clock.
TEST_F(CardGallery, AnItemSlidesIntoAFolderAndSinksOrLiftsOut)
{
    test::PinnedMotion motion(false);
    test::HeldClock clock;
    const Node folder = add(NodeKind::folder, QStringLiteral("Inbox"));
    const Node sheet = file(QStringLiteral("letter.txt"), "Dear Ada,\nthe seeds came.\n", "text/plain");
    const FolderPeek peek{sheet.id, NodeKind::file, NodeColor::gray, QStringLiteral("text/plain"), sheet.title, {}};
    // Another item, drawn otherwise: a red folder.
    const FolderPeek other{QStringLiteral("other"), NodeKind::folder, NodeColor::red, QString(), QStringLiteral("Box"), {}};
    const QList<FolderPeek> peeks;
    FolderIconView icon;
    const auto follow = [&](const std::optional<FolderPeek>& incoming, int count) { icon.follow(incoming, count, env); };
    const auto drawnAt = [&](double later) {
        const double now = clock.now();
        clock.pass(later);
        const QImage image = folderIcon(icon, peeks, env);
        clock.at(now);
        return image;
    };
    const double slow = slowMotion();
    const QImage plain = folderIcon(icon, peeks, env);
    follow(peek, 0);
    EXPECT_EQ(drawnAt(0.1 * slow), plain) << "what shows first is no change";
    follow(std::nullopt, 0);
    follow(peek, 0);
    const QImage resting = drawnAt(10);
    const std::optional<int> restTop = firstDifferingRow(resting, plain);
    ASSERT_TRUE(restTop) << "it rests in the folder";
    EXPECT_EQ(drawnAt(20), resting) << "and stands there";
    const std::optional<int> early = firstDifferingRow(drawnAt(0.04 * slow), plain);
    ASSERT_TRUE(early);
    EXPECT_LT(*early, *restTop - 20) << "it comes in from above";

    // Dropped in: the count grew, and it sinks into the pocket and goes.
    clock.pass(10);
    follow(std::nullopt, 1);
    const std::optional<int> sinking = firstDifferingRow(drawnAt(0.1 * slow), plain);
    ASSERT_TRUE(sinking);
    EXPECT_GT(*sinking, *restTop) << "it goes down";
    EXPECT_EQ(drawnAt(1), plain);

    // Taken elsewhere it lifts out; one arriving meanwhile stays.
    clock.pass(1);
    follow(other, 1);
    clock.pass(10);
    const std::optional<int> otherTop = firstDifferingRow(folderIcon(icon, peeks, env), plain);
    ASSERT_TRUE(otherTop);
    follow(std::nullopt, 1);
    const std::optional<int> lifting = firstDifferingRow(drawnAt(0.07 * slow), plain);
    ASSERT_TRUE(lifting);
    EXPECT_LT(*lifting, *otherTop) << "it goes up";
    clock.pass(1);
    EXPECT_EQ(folderIcon(icon, peeks, env), plain);
    // The letter dropped in before comes again as well, while the clearing
    // due for its drop is still to come.
    follow(peek, 1);
    // The clearings due for those that left come, and pass it over.
    bool due = false;
    QTimer::singleShot(int(FolderIconView::clearAfter * slow * 1000) + 1, [&] { due = true; });
    ASSERT_TRUE(test::waitUntil([&] { return due; }));
    QCoreApplication::processEvents();
    clock.pass(10);
    EXPECT_EQ(folderIcon(icon, peeks, env), resting);

    // The shot: resting in the open pocket, its lower part hidden by it.
    FolderCardView face;
    const auto paint = [&](const std::optional<FolderPeek>& incoming, double zoom) {
        return render(QStringLiteral("folder-incoming"), zoom, QSizeF(224, 176), [&](QPainter& p) {
            face.paint(p, QRectF(0, 0, 224, 176), folder, 0, {}, zoom, incoming ? 1 : 0, false, 0, env, incoming);
        });
    };
    paint(std::nullopt, 1);
    paint(peek, 1);
    clock.pass(10);
    for (double zoom : zooms) paint(peek, zoom);
}

// A folder showing three items peeks at a text file on a tall sheet of
// 40 x 51 with 1.5-point hairs: margins of 4, a step of 3.8 and 32 inside.
// The sheet holds ten grey lines from 6.4 down (an eleventh would cross
// the bottom margin), each as wide as its share of the inside: line 3 is
// 0.58 of it, 18.56.
TEST_F(CardGallery, APeekedTextSheetHoldsTenLinesOfTheirWidths)
{
    const Node notes = file(QStringLiteral("peek-notes.txt"), "Seeds\n", "text/plain");
    const FolderPeek peek{notes.id, NodeKind::file, NodeColor::gray, QStringLiteral("text/plain"), notes.title, {}};
    PeekItem item;
    const double zoom = 5;
    const double scale = zoom * 1.1 * 2;
    const QImage shot = render(QStringLiteral("peek-text-sheet"), zoom, QSizeF(40, 51), [&](QPainter& p) {
        item.paint(p, peek, Slot{20, 0, 0}, 3, scale, 1.5, std::nullopt, env);
    });
    // The lines' grey (#C3C3C9), not the white paper nor the ground.
    const auto grey = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - 0xC3) < 24 && c.blue() - c.red() >= 0 && c.blue() - c.red() < 16;
    };
    const int column = qRound((6 + 70) * scale);
    std::vector<std::pair<double, double>> runs; // tops and bottoms, in card points
    bool inside = false;
    for (int y = qRound(70 * scale); y < qRound((51 + 70) * scale); ++y) {
        const bool ink = grey(column, y);
        const double at = y / scale - 70;
        if (ink && !inside) runs.emplace_back(at, at);
        if (ink) runs.back().second = at;
        inside = ink;
    }
    ASSERT_EQ(runs.size(), 10u);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(runs[i].first, 6.4 + 3.8 * static_cast<double>(i), 0.2);
        EXPECT_NEAR(runs[i].second - runs[i].first, 1.5, 0.25);
    }
    const int row = qRound((runs[3].first + 0.75 + 70) * scale);
    int width = 0;
    for (int x = qRound(70 * scale); x < qRound((40 + 70) * scale); ++x) width += grey(x, row) ? 1 : 0;
    EXPECT_NEAR(width / scale, 18.56, 0.25);
}

TEST_F(CardGallery, PageFolderAndFanFaces)
{
    const Node page = add(NodeKind::page, QStringLiteral("Garden club"));
    library->db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
                       {page.id, pageDoc(true), 10.0});
    library->cardCaches().setStamp(page.id, 10.0);
    const Node plain = add(NodeKind::page, QStringLiteral("   "));
    library->db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
                       {plain.id, pageDoc(false), 11.0});
    library->cardCaches().setStamp(plain.id, 11.0);
    for (const Node& node : {page, plain}) {
        PageCardView face;
        for (double zoom : zooms) {
            const QImage shot = render(QStringLiteral("page-") + (node.id == page.id ? "pictures" : "nameless"), zoom,
                                       QSizeF(176, 224), [&](QPainter& p) {
                                           face.paint(p, QRectF(0, 0, 176, 224), node, zoom, false, env);
                                       });
            if (node.id == page.id && zoom >= 1) {
                bool blue = false;
                for (int y = 60; y < 200 && !blue; y += 2) {
                    const QColor c = at(shot, zoom, QPointF(88, y));
                    blue = c.blue() - c.red() > 25;
                }
                EXPECT_TRUE(blue); // the page's picture
            }
        }
    }

    // Folders with 0 to 3 peeking items of every kind.
    const Node picture = file(QStringLiteral("photo.png"), png(QSize(800, 600), QColor(0xC8, 0xA7, 0x66)), "image/png");
    QList<Node> folders;
    const NodeColor colors[] = {NodeColor::blue, NodeColor::green, NodeColor::orange, NodeColor::purple};
    for (int peeks = 0; peeks <= 3; ++peeks) {
        const Node folder = add(NodeKind::folder, QStringLiteral("Folder with %1").arg(peeks));
        library->db()->run(QStringLiteral("UPDATE nodes SET color = ? WHERE id = ?"), {toText(colors[peeks]), folder.id});
        for (int i = 0; i < peeks; ++i) {
            if (i == 0) file(QStringLiteral("inside-%1.md").arg(peeks), "# Notes\n", "text/markdown", folder.id);
            if (i == 1) {
                const Node sub = add(NodeKind::folder, QStringLiteral("Sub"), folder.id);
                library->db()->run(QStringLiteral("UPDATE nodes SET color = ? WHERE id = ?"),
                                   {toText(colors[peeks]), sub.id});
            }
            if (i == 2) {
                const Node inner = add(NodeKind::page, QStringLiteral("Inner page"), folder.id);
                library->db()->run(QStringLiteral("INSERT INTO pages (node_id, doc, updated_at) VALUES (?, ?, ?)"),
                                   {inner.id, pageDoc(false), 12.0});
            }
        }
        refresh();
        folders.append(*library->node(folder.id));
    }
    const Node photoFolder = add(NodeKind::folder, QStringLiteral("Photos and code"));
    file(QStringLiteral("script.js"), "let x = 1;\n", "application/javascript", photoFolder.id);
    test::writeFile(root + QStringLiteral("/snap.png"), png(QSize(800, 600), QColor(0xB4, 0x85, 0x98)));
    add(NodeKind::file, QStringLiteral("snap.png"), photoFolder.id, QStringLiteral("snap.png"), QStringLiteral("image/png"));
    add(NodeKind::link, QStringLiteral("Site"), photoFolder.id);
    folders.append(*library->node(photoFolder.id));
    QList<QImage> folderLooks; // at zoom 1
    for (const Node& folder : folders) {
        FolderCardView face;
        const int count = library->childCount(folder.id);
        const QList<FolderPeek> peeks = library->folderPeeks(folder.id);
        for (double zoom : zooms) {
            const QImage look = render(QStringLiteral("folder-") + QString::number(folders.indexOf(folder)), zoom,
                                       QSizeF(224, 176), [&](QPainter& p) {
                                           face.paint(p, QRectF(0, 0, 224, 176), folder, count, peeks, zoom, 0, false,
                                                      0, env);
                                       });
            if (zoom == 1) folderLooks.append(look);
        }
    }
    // Each further peek shows above the pocket; the pocket keeps the
    // folder's colour whatever peeks.
    const QRectF above(0, 0, 224, 70);
    for (int peeks = 1; peeks <= 3; ++peeks) {
        SCOPED_TRACE(peeks);
        EXPECT_GT(differing(folderLooks[peeks - 1], folderLooks[peeks], 1, above), 50);
        const QColor front = at(folderLooks[peeks], 1, QPointF(112, 150));
        const QColor wanted = nodeQColor(colors[peeks]);
        EXPECT_LT(std::abs(front.hue() - wanted.hue()), 12) << front.name().toStdString();
    }
    FolderCardView ringed;
    render(QStringLiteral("folder-open-ringed"), 1, QSizeF(224, 176), [&](QPainter& p) {
        ringed.paint(p, QRectF(0, 0, 224, 176), folders[3], 3, library->folderPeeks(folders[3].id), 1, 1, false, 2, env);
    });

    // Fans of 2, 3 and 7.
    QList<QImage> fanLooks; // at zoom 1
    QList<Node> members{page, picture, folders[2], plain};
    for (int i = 0; i < 3; ++i) members.append(file(QStringLiteral("fan-%1.txt").arg(i), "fan\n", "text/plain"));
    for (int n : {2, 3, 7}) {
        Fans::Fan fan;
        fan.id = QStringLiteral("fan-%1").arg(n);
        QList<Node> shown;
        QList<QSizeF> sizes;
        for (int i = 0; i < n; ++i) fan.memberIDs.append(members[i].id);
        for (int i = 0; i < std::min(n, 3); ++i) {
            shown.append(members[i]);
            sizes.append(CardGeometry::size(members[i]));
        }
        const QSizeF size = sizes.front();
        FanCardView face;
        for (double zoom : zooms) {
            const QImage look = render(QStringLiteral("fan-%1").arg(n), zoom, size, [&](QPainter& p) {
                face.paint(p, QRectF(QPointF(0, 0), size), fan, shown, sizes, size, zoom, 1, false, env);
            });
            if (zoom == 1) fanLooks.append(look);
        }
    }
    // A third card shows behind the second; seven show three and a badge.
    const QRectF whole(-40, -40, 256, 304);
    EXPECT_GT(differing(fanLooks[0], fanLooks[1], 1, whole), 50) << "three cards against two";
    EXPECT_GT(differing(fanLooks[1], fanLooks[2], 1, whole), 20) << "the count badge of seven";

    // The badge's digits are all one width: 11 and 88 make badges alike.
    const auto badgeRight = [&](int count) {
        Fans::Fan fan;
        fan.id = QStringLiteral("fan-count-%1").arg(count);
        for (int i = 0; i < count; ++i) fan.memberIDs.append(i < 3 ? members[i].id : QStringLiteral("m%1").arg(i));
        QList<Node> shown{members[0], members[1], members[2]};
        QList<QSizeF> sizes;
        for (const Node& n : shown) sizes.append(CardGeometry::size(n));
        const QSizeF size = sizes.front();
        FanCardView face;
        const QImage look = render(QStringLiteral("fan-count-%1").arg(count), 1, size, [&](QPainter& p) {
            face.paint(p, QRectF(QPointF(0, 0), size), fan, shown, sizes, size, 1, 1, false, env);
        });
        // The badge's dark fill, on its middle row, ends at its right edge.
        double right = -1;
        for (double x = -8; x < 80; x += 0.25) {
            const QColor c = at(look, 1, QPointF(x, 2));
            if (c.lightness() < 80) right = x;
        }
        return right;
    };
    const double eleven = badgeRight(11), eightyEight = badgeRight(88);
    ASSERT_GT(eleven, 0);
    EXPECT_NEAR(eleven, eightyEight, 0.5);
}

// A file card's size line sets its digits in cells of one width, so sizes
// of the same number of digits end at the same place.
TEST_F(CardGallery, AFileSizeLineSetsItsDigitsInOneWidth)
{
    const Node one = add(NodeKind::folder, QStringLiteral("One"));
    const Node two = add(NodeKind::folder, QStringLiteral("Two"));
    QDir(root).mkdir(QStringLiteral("One"));
    QDir(root).mkdir(QStringLiteral("Two"));
    const Node narrow = file(QStringLiteral("One/data.bin"), QByteArray(111, '\4'), QStringLiteral("application/octet-stream"), one.id);
    const Node wide = file(QStringLiteral("Two/data.bin"), QByteArray(888, '\4'), QStringLiteral("application/octet-stream"), two.id);
    ASSERT_EQ(narrow.byteSize, std::optional<qint64>(111));
    const auto look = [&](const Node& node) {
        FileCardView face;
        Node shown = node;
        shown.title = QStringLiteral("data.bin");
        return render(QStringLiteral("file-size-") + QString::number(*node.byteSize), 1, QSizeF(176, 224),
                      [&](QPainter& p) { face.paint(p, QRectF(0, 0, 176, 224), shown, 1, false, env); });
    };
    const QImage a = look(narrow), b = look(wide);
    // Where the two differ is the digits only: the unit after them stands
    // still, and the line's ink reaches further right than any difference.
    double lastDiffering = -1, lastInk = -1, top = 224, bottom = 0;
    for (double y = 0; y < 224; y += 0.5)
        for (double x = 0; x < 176; x += 0.5) {
            if (at(a, 1, QPointF(x, y)) == at(b, 1, QPointF(x, y))) continue;
            lastDiffering = std::max(lastDiffering, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GT(lastDiffering, 0) << "the sizes are drawn";
    EXPECT_LT(bottom - top, 20) << "only the size line differs";
    for (double y = top; y <= bottom; y += 0.5)
        for (double x = 0; x < 176; x += 0.5)
            if (at(a, 1, QPointF(x, y)).lightness() < 200 && at(a, 1, QPointF(x, y)) == at(b, 1, QPointF(x, y)))
                lastInk = std::max(lastInk, x);
    EXPECT_GT(lastInk, lastDiffering + 4) << "\"B\" stands in the same place after 111 and 888";
}

} // namespace
} // namespace corbelia
