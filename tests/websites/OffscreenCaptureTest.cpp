#include "support/CapturePages.h"
#include "support/TestSupport.h"

#include "websites/PublicAddress.h"
#include "websites/WebShot.h"

#include <QImage>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;
using Site = test::CapturePages;

namespace {

// Blocks until the capture reports or its limit plus 30 s has passed, so a limit of 3 waits at
// most 33 s. The margin lets the capture's own timeout arrive as a Result instead of being cut off
// by the wait. If nothing arrives, the expectation fails and blank() is returned, so the caller
// still has a valid variant to inspect.
WebShot::Result take(const QUrl& url, double limit = 60, bool typed = true)
{
    std::optional<WebShot::Result> result;
    WebShot::capture(url, limit, typed, [&](const WebShot::Result& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(int(limit) + 30)));
    return result.value_or(WebShot::Failure::blank());
}

// Allows each channel to differ by up to 16, inclusive: a wanted red of 0x60 (96) accepts 80 to
// 112. Alpha is not compared.
bool near(QColor seen, QColor wanted)
{
    return std::abs(seen.red() - wanted.red()) <= 16 && std::abs(seen.green() - wanted.green()) <= 16 &&
           std::abs(seen.blue() - wanted.blue()) <= 16;
}

// Gives the colour as "#rrggbb", so a failed near() shows which colour was really there.
std::string name(QColor c)
{
    return c.name().toStdString();
}

} // namespace

TEST(OffscreenCapture, APlainPageGivesItsPictureTitleExcerptAndArticle)
{
    Site site;
    const WebShot::Result got = take(site.url("/plain"));
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // holds a Failure; std::get would throw on a Page. ASSERT also leaves the test there, so the
    // std::get<Page> below it can't throw.
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(got)) << std::get<WebShot::Failure>(got).description().toStdString();
    const WebShot::Page& page = std::get<WebShot::Page>(got);
    page.image.save(test::shotPath(QStringLiteral("website-plain")));
    // A page with little on it still gives a full 1440 by 900 picture.
    EXPECT_EQ(page.image.size(), QSize(1440, 900));
    EXPECT_EQ(page.title, QStringLiteral("A plain page"));
    EXPECT_EQ(page.excerpt, QStringLiteral("What the page is about."));
    // The article text keeps a blank line between heading and paragraph, and leaves out the footer
    // and the navigation words checked below.
    EXPECT_TRUE(page.readable.startsWith(QStringLiteral("Plain\n\nThe first paragraph"))) << page.readable.toStdString();
    EXPECT_FALSE(page.readable.contains(QStringLiteral("Footer words")));
    EXPECT_FALSE(page.readable.contains(QStringLiteral("Home About")));
    EXPECT_EQ(page.finalURL, site.url("/plain"));
}

TEST(OffscreenCapture, ATallPageIsStitchedTo16000RowsWithItsFixedBarOnceAtTheTop)
{
    Site site;
    const WebShot::Result got = take(site.url("/tall"), 120);
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(got)) << std::get<WebShot::Failure>(got).description().toStdString();
    const WebShot::Page& page = std::get<WebShot::Page>(got);
    page.image.save(test::shotPath(QStringLiteral("website-tall")));
    // An assertion, not an expectation, because the rows sampled below reach 15900 and need the
    // full height.
    ASSERT_EQ(page.image.size(), QSize(1440, 16000));
    EXPECT_TRUE(near(page.image.pixelColor(700, 30), QColor(0x60, 0x20, 0xa0))) << "the bar in the first viewport";
    // Samples near the top, middle and bottom of each 1000-row band: band 3 is read at rows 3100,
    // 3500 and 3900. Strips joined more than 100 rows out of place would put a neighbour's colour
    // at one of them. Row 100 must already show band 0, so the bar seen at row 30 has to end above
    // it, and a bar painted again further down would spoil any sampled row it covered.
    for (int band = 0; band < 16; ++band) {
        SCOPED_TRACE(band);
        for (int row : {band * 1000 + 100, band * 1000 + 500, band * 1000 + 900})
            EXPECT_TRUE(near(page.image.pixelColor(700, row), Site::bandColour(band))) << row << " " << name(page.image.pixelColor(700, row));
    }
    // The title is the part before the separator when that has enough words.
    EXPECT_EQ(page.title, QStringLiteral("Bands of colour on a very tall page"));
}

TEST(OffscreenCapture, APageThatGrowsAfterLoadingIsTakenWhole)
{
    Site site;
    const WebShot::Result got = take(site.url("/grows"));
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(got)) << std::get<WebShot::Failure>(got).description().toStdString();
    const QImage& picture = std::get<WebShot::Page>(got).image;
    picture.save(test::shotPath(QStringLiteral("website-grown")));
    // 2900 rows is well past the 900 of a single view, and the green near the bottom shows that
    // the late part was painted, not merely given room.
    EXPECT_EQ(picture.size(), QSize(1440, 2900));
    EXPECT_TRUE(near(picture.pixelColor(700, 400), Qt::white));
    EXPECT_TRUE(near(picture.pixelColor(700, 2800), QColor(0x10, 0xa0, 0x40))) << name(picture.pixelColor(700, 2800));
}

TEST(OffscreenCapture, CookieBannersAreLeftOut)
{
    Site site;
    const WebShot::Result got = take(site.url("/banner"));
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(got)) << std::get<WebShot::Failure>(got).description().toStdString();
    const QImage& picture = std::get<WebShot::Page>(got).image;
    picture.save(test::shotPath(QStringLiteral("website-banner")));
    // Looks near the bottom and near the top of the first 900 rows, the two edges where a banner
    // would cover the white page.
    EXPECT_TRUE(near(picture.pixelColor(700, 850), Qt::white)) << name(picture.pixelColor(700, 850));
    EXPECT_TRUE(near(picture.pixelColor(700, 60), Qt::white)) << name(picture.pixelColor(700, 60));
}

TEST(OffscreenCapture, FailuresSayWhy)
{
    Site site;
    // Port 0 lets the system choose a free port, which is why the redirect below is built from
    // serverPort().
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    int reached = 0;
    QObject::connect(&other, &QTcpServer::newConnection, [&] { ++reached; });
    site.routeAt("/away").location = "http://127.0.0.2:" + QByteArray::number(other.serverPort()) + "/";
    const QString leads = QStringLiteral("This page leads to an address on this computer or its network.");
    // One capture and the exact failure expected of it, text included.
    struct Case {
        QUrl url;
        double limit;
        bool typed;
        WebShot::Failure failure;
    };
    // "/plain" appears with typed false to show that a local address is refused at the start, with
    // the same words as a redirect to one. "/slow" appears twice because two clocks run: with a
    // limit of 3 s the capture's own ends first and gives timeout(), while with 25 s the request's
    // 20 s ends first and gives a load failure.
    const std::vector<Case> cases = {
        {site.url("/file.bin"), 60, true, WebShot::Failure::load(QStringLiteral("This address isn’t a web page."))},
        {site.url("/away"), 60, true, WebShot::Failure::load(leads)},
        {site.url("/plain"), 60, false, WebShot::Failure::load(leads)},
        {site.url("/slow"), 3, true, WebShot::Failure::timeout()},
        // Within the capture's own limit, the request gives up after 20 s.
        {site.url("/slow"), 25, true, WebShot::Failure::load(QStringLiteral("The request timed out."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const WebShot::Result got = take(c.url, c.limit, c.typed);
        // A capture that unexpectedly succeeds ends the whole test here, so the cases after it
        // don't run.
        ASSERT_TRUE(std::holds_alternative<WebShot::Failure>(got));
        EXPECT_EQ(std::get<WebShot::Failure>(got), c.failure) << std::get<WebShot::Failure>(got).description().toStdString();
    }
    EXPECT_EQ(reached, 0) << "the other address is refused before anything connects";
}

// A public name a page leads to is looked up before the capture follows it:
// a name of this computer's network is refused, a public one is followed.
// The lookups are stand-ins, and the public address a stand-in gives is
// reached on this computer, so nothing leaves it.
TEST(OffscreenCapture, ANameAPageLeadsToIsLookedUpBeforeItIsFollowed)
{
    Site site;
    const QByteArray port = QByteArray::number(site.url("/").port());
    for (const char* name : {"intranet", "pictures"}) {
        test::LocalServer::Route& to = site.routeAt(QByteArray("/") + name);
        to.status = 302;
        to.location = "http://" + QByteArray(name) + ".example:" + port + "/plain";
    }
    standInHosts({{QStringLiteral("intranet.example"), {QHostAddress(QStringLiteral("10.0.0.7"))}},
                  {QStringLiteral("pictures.example"), {QHostAddress(QStringLiteral("93.184.216.34"))}}});
    standInRoutes({{QHostAddress(QStringLiteral("93.184.216.34")), QHostAddress(QHostAddress::LocalHost)}});
    const WebShot::Result refused = take(site.url("/intranet"));
    const WebShot::Result followed = take(site.url("/pictures"));
    standInHosts({});
    standInRoutes({});
    ASSERT_TRUE(std::holds_alternative<WebShot::Failure>(refused));
    EXPECT_EQ(std::get<WebShot::Failure>(refused),
              WebShot::Failure::load(QStringLiteral("This page leads to an address on this computer or its network.")));
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(followed))
        << std::get<WebShot::Failure>(followed).description().toStdString();
    EXPECT_EQ(std::get<WebShot::Page>(followed).title, QStringLiteral("A plain page"));
    // The final address keeps the name the page was followed to, not the numeric address it was
    // reached at.
    EXPECT_EQ(std::get<WebShot::Page>(followed).finalURL->host(), QStringLiteral("pictures.example"));
}

// Every part of a page is checked where it connects, not by the name it is
// written with: a picture, a script and a frame whose public-looking names
// lead to this computer or its network are refused before anything reaches
// them, while a picture on a public address comes through, from the
// address its name was checked at.
TEST(OffscreenCapture, EveryPartOfAPageIsCheckedWhereItConnects)
{
    Site site;
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    int reached = 0;
    QObject::connect(&other, &QTcpServer::newConnection, [&] { ++reached; });
    // Two ports are in play: the green picture names the site's port, while the parts to be
    // refused name the port of the counting server.
    const QByteArray port = QByteArray::number(site.url("/").port());
    const QByteArray otherPort = QByteArray::number(other.serverPort());
    test::LocalServer::Route parts;
    parts.type = "text/html; charset=utf-8";
    // With no margin and display:block, the green picture fills columns and rows 0 to 299, so its
    // centre is the pixel at 150, 150 read below.
    parts.body = "<!doctype html><title>Parts</title><body style=\"margin:0;background:#fff\">"
                 "<img src=\"http://pictures.example:" + port + "/green.png\" style=\"display:block;width:300px;height:300px\">"
                 "<img src=\"http://inside.example:" + otherPort + "/red.png\" style=\"width:300px;height:300px\">"
                 "<script src=\"http://inside.example:" + otherPort + "/run.js\"></script>"
                 "<iframe src=\"http://office.example:" + otherPort + "/\" style=\"width:300px;height:300px\"></iframe></body>";
    site.route("/parts", parts);
    test::LocalServer::Route picture;
    picture.type = "image/png";
    picture.body = test::pngOf(8, 8, 0x10A040);
    site.route("/green.png", picture);
    const QHostAddress news(QStringLiteral("93.184.216.34")), pictures(QStringLiteral("93.184.216.35"));
    standInHosts({{QStringLiteral("news.example"), {news}},
                  {QStringLiteral("pictures.example"), {pictures}},
                  {QStringLiteral("inside.example"), {QHostAddress(QStringLiteral("127.0.0.2"))}},
                  {QStringLiteral("office.example"), {QHostAddress(QStringLiteral("10.0.0.9"))}}});
    standInRoutes({{news, QHostAddress(QHostAddress::LocalHost)},
                   {pictures, QHostAddress(QHostAddress::LocalHost)},
                   {QHostAddress(QStringLiteral("10.0.0.9")), QHostAddress(QStringLiteral("127.0.0.2"))}});
    // Taken as untyped, so the page itself has to pass as public too and gets no allowance for a
    // local address.
    const WebShot::Result got = take(QUrl(QStringLiteral("http://news.example:") + QString::fromLatin1(port) +
                                          QStringLiteral("/parts")),
                                     60, false);
    standInHosts({});
    standInRoutes({});
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(got)) << std::get<WebShot::Failure>(got).description().toStdString();
    const QImage& shot = std::get<WebShot::Page>(got).image;
    shot.save(test::shotPath(QStringLiteral("website-parts")));
    EXPECT_EQ(std::get<WebShot::Page>(got).title, QStringLiteral("Parts"));
    EXPECT_TRUE(near(shot.pixelColor(150, 150), QColor(0x10, 0xa0, 0x40))) << name(shot.pixelColor(150, 150));
    EXPECT_EQ(site.requestsFor("/green.png").size(), 1);
    // The Host header still carries the written name although the connection goes to a checked
    // address. value(0) gives an empty request when there was none, so this fails without reading
    // past the end.
    EXPECT_EQ(site.requestsFor("/green.png").value(0).headers.value("host"), "pictures.example:" + port);
    EXPECT_EQ(reached, 0) << "nothing reached this computer's other address";
}

// A name is looked up once for a capture: one that would lead to this
// computer when asked again, after its check found it public, is still
// reached at the address that was checked, and nothing reaches the other.
TEST(OffscreenCapture, ANameThatMovesAfterItsCheckIsReachedWhereItWasChecked)
{
    Site site;
    // The second server has to listen on the site's own port: the URL holds a single port, so a
    // connection to the name's later address would arrive there and be counted.
    const quint16 port = quint16(site.url("/").port());
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.2")), port));
    int reached = 0;
    QObject::connect(&other, &QTcpServer::newConnection, [&] { ++reached; });
    const QHostAddress checked(QStringLiteral("93.184.216.34"));
    // The first map answers the first lookup of the name, the second map answers later ones.
    standInHosts({{QStringLiteral("moving.example"), {checked}}},
                 {{QStringLiteral("moving.example"), {QHostAddress(QStringLiteral("127.0.0.2"))}}});
    standInRoutes({{checked, QHostAddress(QHostAddress::LocalHost)}});
    const WebShot::Result got =
        take(QUrl(QStringLiteral("http://moving.example:%1/plain").arg(port)), 60, false);
    standInHosts({});
    standInRoutes({});
    ASSERT_TRUE(std::holds_alternative<WebShot::Page>(got)) << std::get<WebShot::Failure>(got).description().toStdString();
    EXPECT_EQ(std::get<WebShot::Page>(got).title, QStringLiteral("A plain page"));
    // Exactly one request shows that the site itself served the page, through the route for the
    // checked address.
    EXPECT_EQ(site.requestsFor("/plain").size(), 1);
    EXPECT_EQ(reached, 0) << "the name's later answer was never connected to";
}

TEST(OffscreenCapture, MeasuresAreReadWithTheirDefaultsAndBounds)
{
    struct Case {
        QVariantMap measured;
        WebShot::Geometry geometry;
    };
    // Geometry reads as top, height and total. Values are rounded, then bounded by a view of 900
    // rows: a top of 120.5 becomes 121, and a height of 2000 is cut to the 779 rows left below it.
    // A top of 5000 stops at 899, which leaves a height of 1. Height and total never fall below 1
    // here, and a missing or unreadable value takes its default of 0, 900 or 900.
    const std::vector<Case> cases = {
        {{}, {0, 900, 900}},
        {{{QStringLiteral("top"), 120.5}, {QStringLiteral("height"), 2000}, {QStringLiteral("total"), 5000}}, {121, 779, 5000}},
        {{{QStringLiteral("top"), -4}, {QStringLiteral("height"), 0}, {QStringLiteral("total"), 0}}, {0, 1, 1}},
        {{{QStringLiteral("top"), 5000}, {QStringLiteral("total"), QStringLiteral("x")}}, {899, 1, 900}},
        {{{QStringLiteral("top"), -0.5}, {QStringLiteral("height"), 300.5}}, {0, 301, 900}},
    };
    for (const Case& c : cases) EXPECT_EQ(WebShot::geometry(c.measured), c.geometry);
}
