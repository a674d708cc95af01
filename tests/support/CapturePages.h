#pragma once

#include "support/LocalServer.h"

#include <QColor>

namespace corbelia::test {

// The pages an offscreen capture is tried on, served from 127.0.0.1: `/plain`
// (an article with a description), `/tall` (twenty bands of colour, 20,000
// points tall, under a fixed bar), `/grows` (taller once loaded), `/banner`
// (cookie banners), `/file.bin` (not a page), `/slow` (never answers) and
// `/away` (sends the capture on to `routeAt("/away").location`).
class CapturePages : public LocalServer {
public:
    // The colour of band i of the tall page: one of four, 1000 rows each.
    static QColor bandColour(int i)
    {
        static const QColor colours[] = {QColor(220, 40, 40), QColor(40, 160, 60), QColor(40, 70, 220),
                                         QColor(230, 190, 30)};
        return colours[i % 4];
    }

    CapturePages()
    {
        const auto html = [](const QByteArray& body) {
            Route page;
            page.body = body;
            page.type = "text/html; charset=utf-8";
            return page;
        };
        route("/plain", html("<!doctype html><html><head><title>A plain page</title>"
                         "<meta name=\"description\" content=\"  What the   page is about. \"></head>"
                         "<body style=\"margin:0;font:18px sans-serif\"><nav>Home About</nav>"
                         "<article><h1>Plain</h1><p>The first paragraph of the article, long enough to be read as "
                         "the article itself and not as a scrap of the page: it goes on for a while.</p>"
                         "<p>A second paragraph ends it, with a few more words to pass two hundred characters.</p>"
                         "</article><footer>Footer words</footer></body></html>"));
        route("/tall", html(tallPage()));
        route("/grows", html("<!doctype html><title>Grows</title><body style=\"margin:0\">"
                         "<div style=\"height:900px;background:#fff\"></div><script>setTimeout(() => {"
                         " const d = document.createElement('div'); d.style.cssText = 'height:2000px;background:#10a040';"
                         " document.body.appendChild(d); }, 300);</script>"));
        route("/banner", html("<!doctype html><title>Banner</title><body style=\"margin:0;background:#fff\">"
                          "<div id=\"onetrust-banner-sdk\" style=\"position:fixed;bottom:0;left:0;width:100%;height:200px;"
                          "background:#e01010\">We use cookies</div>"
                          "<div class=\"site-consent-bar\" style=\"position:fixed;top:0;left:0;width:100%;height:120px;"
                          "background:#1010e0\">Consent</div><p>Content</p>"));
        Route file;
        file.body = QByteArray(4096, 'x');
        route("/file.bin", file);
        Route slow;
        slow.hold = true;
        route("/slow", slow);
        Route away;
        away.status = 302;
        route("/away", away);
    }

private:
    static QByteArray tallPage()
    {
        QByteArray bands;
        for (int i = 0; i < 20; ++i)
            bands += "<div style=\"height:1000px;background:" + bandColour(i).name().toLatin1() + "\"></div>";
        return "<!doctype html><html><head><title>Twenty | Bands of colour on a very tall page</title>"
               "<style>body{margin:0}#top{position:fixed;top:0;left:0;right:0;height:60px;background:#6020a0}</style>"
               "</head><body><div id=top></div>" +
               bands + "</body></html>";
    }
};

} // namespace corbelia::test
