#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>


namespace corbelia {

// The title, excerpt and readable text of a web page read from its HTML with
// plain pattern replacements (no parser, no web view), for captures whose
// picture comes from the outside service. Counts are of user-perceived
// characters.
struct PageText {
    QString title;                // at most 255
    std::optional<QUrl> finalURL; // where the fetch ended, after redirects
    QString excerpt;              // one line, at most 400
    QString readable;             // lines joined by LF, at most 20000

    // The browser the fetch says it is.
    static const QByteArray userAgent;

    using Done = std::function<void(const PageText&)>;
    // Fetches `url` and reads it; a failed fetch gives empty texts and no
    // final address. Redirects and the addresses a name resolves to follow
    // the capture's address rule (`typed`: the person gave the address),
    // checked before each is followed and again where it connects. `done`
    // runs once, on the main thread's event loop, unless the fetch is
    // cancelled first with the function it gives back (then never).
    using Cancel = std::function<void()>;
    static Cancel fetch(const QUrl& url, bool typed, Done done);

    // The texts of a fetched body (at most 3,000,000 bytes are read, as UTF-8).
    static PageText read(const QByteArray& body);
    // The content of the first meta tag of the first name that has one, decoded; none otherwise.
    static std::optional<QString> metaContent(const QStringList& names, const QString& html);
    static QString decodeEntities(const QString& text);
    static QString readableText(const QString& html);
};

} // namespace corbelia
