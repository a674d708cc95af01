#pragma once

#include "support/LocalServer.h"
#include "updates/TestSigner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corbelia::test {

// Serves an update feed offering build 43 ("1.5") with notes in HTML, its
// detached signature by `feedSigner`, and the archive at
// "/Corbelia-1.5.AppImage": `served`, or `archive` itself, signed by
// `archiveSigner`.
inline void serveUpdate(LocalServer& server, const QByteArray& archive, const TestSigner& feedSigner = TestSigner(),
                        const TestSigner& archiveSigner = TestSigner(), const QByteArray& served = {})
{
    const QJsonObject item{
        {QStringLiteral("version"), QStringLiteral("1.5")},
        {QStringLiteral("build"), QStringLiteral("43")},
        {QStringLiteral("description"),
         QStringLiteral("<h2>Quicker canvases</h2><ul><li data-icon=\"bolt\"><b>Fast</b> Opens at once.</li></ul>"
                        "<p data-fixes=\"3\"></p>")},
        {QStringLiteral("url"), server.url(QStringLiteral("/Corbelia-1.5.AppImage")).toString()},
        {QStringLiteral("length"), archive.size()},
        {QStringLiteral("signature"), QString::fromLatin1(archiveSigner.sign(archive).toBase64())},
    };
    const QByteArray feed = QJsonDocument(QJsonObject{{QStringLiteral("items"), QJsonArray{item}}}).toJson();
    server.route("/feed.json", {feed, "application/json"});
    server.route("/feed.json.sig", {feedSigner.sign(feed).toBase64(), "text/plain"});
    server.route("/Corbelia-1.5.AppImage", {served.isNull() ? archive : served});
}

} // namespace corbelia::test
