/*
 * Fetches a web page and turns its HTML into a title, an excerpt, readable text and the address it
 * ended at. PageText::fetch builds a Fetch, which checks the address, sends the request, has
 * redirects wait for the same check, and hands the bytes to PageText::read. The `done` callback
 * doubles as the state of a fetch: while it is set somebody waits, and once it is cleared later
 * signals do nothing. A fetch that is refused or gets no answer reports an empty PageText, while a
 * cancelled one reports nothing. The parsing half is regular expressions over the HTML text and
 * needs no network.
 */
#include "websites/PageText.h"

#include "library/NodeText.h"
#include "websites/AddressGate.h"
#include "websites/PublicAddress.h"

#include <QCoreApplication>
#include <QNetworkProxy>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <memory>

namespace corbelia {

namespace {

constexpr qint64 mostBytes = 3000000;
constexpr int fetchTimeoutMs = 20000;

using Pattern = QRegularExpression;

Pattern caseless(const QString& pattern)
{
    return Pattern(pattern, Pattern::CaseInsensitiveOption | Pattern::UseUnicodePropertiesOption);
}

// Every run of white space as one space, trimmed, cut to `count` characters.
QString oneLine(QString text, qsizetype count)
{
    // With Unicode properties \s also matches a no-break space, so those collapse too. Trimming
    // comes before the cut, so outer spaces don't use up the count.
    static const Pattern space(QStringLiteral("\\s+"), Pattern::UseUnicodePropertiesOption);
    text.replace(space, QStringLiteral(" "));
    return firstCharacters(text.trimmed(), count);
}

// One fetch: the address is checked, then every redirect, before connecting.
struct Fetch : std::enable_shared_from_this<Fetch> {
    // Weak, because the manager belongs to the application and may be gone when an address check
    // answers.
    QPointer<QNetworkAccessManager> network;
    QUrl asked;
    bool typed = false;
    PageText::Done done;
    QPointer<QNetworkReply> reply;
    // Set when a redirect is turned down. The redirecting response may have carried a valid HTTP
    // status, so without this flag the finished handler could take the aborted reply for a
    // server's answer and read it.
    bool refused = false;
    // The typed host and port, which may be on the person's network.
    AddressGate::Allowance allowance;

    void end(const PageText& text)
    {
        if (!done) return;
        // Cleared before the call, so a callback that leads back here, or a signal that follows,
        // can't report twice. A moved-from std::function has no promised state, hence the explicit
        // null.
        PageText::Done then = std::move(done);
        done = nullptr;
        then(text);
    }

    // Nobody waits any more: nothing is told, and the request is dropped.
    void cancel()
    {
        // Must come before abort(), which makes the reply emit finished: that handler then finds
        // nobody waiting and only disposes of the reply.
        done = nullptr;
        if (reply) reply->abort();
    }

    // Whether the addresses `url`'s name leads to may be fetched; `then` gets the answer.
    void check(const QUrl& url, std::function<void(bool)> then)
    {
        // Compared with the address first asked for, not with the previous hop, so every redirect
        // in a chain is judged against the same start.
        if (!mayFollow(asked, typed, url)) {
            then(false);
            return;
        }
        // A typed address skips the lookup for its own host and port only; a redirect to another
        // host or port goes on to the check below.
        if (typed && sameHostAndPort(asked, url)) {
            then(true);
            return;
        }
        auto self = shared_from_this();
        resolvesPublicly(url, network.data(), [self, then](bool ok) { then(ok); });
    }

    void start()
    {
        auto self = shared_from_this();
        check(asked, [self](bool ok) {
            // The answer may come after cancel() or after the manager is gone; end() then tells
            // nobody if `done` was already cleared.
            if (!ok || !self->network || !self->done) {
                self->end({});
                return;
            }
            self->send();
        });
    }

    void send()
    {
        QNetworkRequest request(asked);
        // Qt counts this time without any bytes moving, not the whole transfer, so a slow page
        // that keeps sending isn't cut by it.
        request.setTransferTimeout(fetchTimeoutMs);
        request.setRawHeader("User-Agent", PageText::userAgent);
        // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives
        // the check time to answer.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        reply = network->get(request);
        // The handlers below hold the fetch through `self`, and they live as long as the reply.
        // The deleteLater in the finished handler is what finally lets the fetch go.
        auto self = shared_from_this();
        QObject::connect(reply, &QNetworkReply::redirected, reply, [self](const QUrl& next) {
            self->check(next, [self](bool ok) {
                // The reply may have ended and been deleted while the address was being checked.
                if (!self->reply) return;
                if (ok) {
                    Q_EMIT self->reply->redirectAllowed();
                    return;
                }
                self->refused = true;
                self->reply->abort();
            });
        });
        // Only the first bytes are read: a page that goes on (or never
        // ends) is cut there, not held whole in memory until it stops.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [self] {
            QNetworkReply* got = self->reply;
            if (!got || !self->done || got->bytesAvailable() < mostBytes) return;
            // Nothing is read until the limit is buffered, so this single read starts at the first
            // byte. Text and address are taken and reported before abort(), which closes the reply
            // and sets off the finished handler.
            PageText text = PageText::read(got->read(mostBytes));
            text.finalURL = got->url();
            self->end(text);
            got->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [self] {
            QNetworkReply* got = self->reply;
            got->deleteLater();
            if (!self->done) return;
            // An error page of the server is read like any other page.
            const bool answered = got->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
            if (self->refused || (got->error() != QNetworkReply::NoError && !answered) || !got->isOpen()) {
                self->end({});
                return;
            }
            // A page shorter than the limit arrives here whole, since readyRead left its bytes in
            // the buffer.
            PageText text = PageText::read(got->read(mostBytes));
            text.finalURL = got->url();
            self->end(text);
        });
    }
};

} // namespace

const QByteArray PageText::userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, "
                                       "like Gecko) Version/18.0 Safari/605.1.15";

PageText::Cancel PageText::fetch(const QUrl& url, bool typed, Done done)
{
    // The fetches go through the captures' gate, which checks where each
    // connection leads as it connects (redirects included), with a manager
    // of their own so that nothing else is sent through it.
    static QNetworkAccessManager* gated = [] {
        // Made once, on the first fetch, and shared by all later ones, so the proxy choice made
        // here holds for the rest of the run.
        auto* network = new QNetworkAccessManager(QCoreApplication::instance());
        if (AddressGate::start())
            network->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), AddressGate::port()));
        else
            network->setProxy(QNetworkProxy::NoProxy);
        return network;
    }();
    auto fetch = std::make_shared<Fetch>();
    fetch->network = gated;
    if (typed) fetch->allowance = AddressGate::allow(url);
    fetch->asked = url;
    fetch->typed = typed;
    fetch->done = std::move(done);
    // `done` may run before this returns: an address that mayFollow turns down is reported at
    // once, before the caller has its Cancel.
    fetch->start();
    // Holds the fetch weakly, so keeping the Cancel doesn't keep the fetch alive, and calling it
    // after the end does nothing.
    return [weak = std::weak_ptr<Fetch>(fetch)] {
        if (const std::shared_ptr<Fetch> running = weak.lock()) running->cancel();
    };
}

PageText PageText::read(const QByteArray& body)
{
    const QString html = QString::fromUtf8(body.left(mostBytes));
    PageText text;
    std::optional<QString> title = metaContent({QStringLiteral("og:title"), QStringLiteral("twitter:title")}, html);
    // The content can be present yet decode to nothing, as "&#xD800;" does, so an empty title also
    // falls back to the title element.
    if (!title || title->isEmpty()) {
        static const Pattern element = caseless(QStringLiteral("<title[^>]*>([\\s\\S]*?)</title>"));
        const QRegularExpressionMatch match = element.match(html);
        title = match.hasMatch() ? decodeEntities(match.captured(1)) : QString();
    }
    text.title = oneLine(*title, 255);
    text.readable = readableText(html);
    std::optional<QString> excerpt = metaContent(
        {QStringLiteral("description"), QStringLiteral("og:description"), QStringLiteral("twitter:description")}, html);
    // Without a description the page's own text stands in, its line breaks turned into spaces by
    // oneLine.
    if (!excerpt || excerpt->isEmpty()) excerpt = text.readable;
    text.excerpt = oneLine(*excerpt, 400);
    return text;
}

std::optional<QString> PageText::metaContent(const QStringList& names, const QString& html)
{
    // The order of `names` decides, not the order in the page: the second name is tried only when
    // the first has no match or its matched content is empty.
    for (const QString& name : names) {
        const QString e = Pattern::escape(name);
        const Pattern pattern = caseless(
            QStringLiteral("<meta[^>]+(?:property|name)=[\"']") + e +
            QStringLiteral("[\"'][^>]*content=[\"']([^\"']*)[\"']|<meta[^>]+content=[\"']([^\"']*)[\"'][^>]*(?:property|"
                           "name)=[\"']") +
            e + QStringLiteral("[\"']"));
        if (!pattern.isValid()) continue;
        const QRegularExpressionMatch match = pattern.match(html);
        if (!match.hasMatch()) continue;
        // Group 1 is filled when the name comes before the content in the tag, group 2 when it
        // comes after; the unused group reads as empty.
        for (int group : {1, 2}) {
            const QString content = match.captured(group);
            if (!content.isEmpty()) return decodeEntities(content);
        }
    }
    return std::nullopt;
}

QString PageText::decodeEntities(const QString& text)
{
    static const std::pair<QString, QString> named[] = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},      {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},       {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},      {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},     {QStringLiteral("&ndash;"), QString(QChar(0x2013))},
        {QStringLiteral("&mdash;"), QString(QChar(0x2014))}, {QStringLiteral("&rsquo;"), QString(QChar(0x2019))},
        {QStringLiteral("&lsquo;"), QString(QChar(0x2018))}, {QStringLiteral("&ldquo;"), QString(QChar(0x201C))},
        {QStringLiteral("&rdquo;"), QString(QChar(0x201D))}, {QStringLiteral("&hellip;"), QString(QChar(0x2026))},
    };
    QString out = text;
    for (const auto& [entity, character] : named) out.replace(entity, character);
    if (!out.contains(QStringLiteral("&#"))) return out;
    static const Pattern reference(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    QString decoded;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoded += out.mid(from, match.capturedStart() - from);
        // Moved past the reference before its value is judged, so one that names no character is
        // dropped from the text. "&#8211;" is read in base 10 and gives U+2013, "&#x2019;" in base
        // 16 gives U+2019, while "&#12ab;" fails as decimal and vanishes.
        from = match.capturedEnd();
        bool ok = false;
        const uint value = match.captured(2).toUInt(&ok, match.captured(1) == u"x" ? 16 : 10);
        // Surrogates and values above U+10FFFF are not characters on their own.
        if (ok && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
            const char32_t scalar = value;
            decoded += QString::fromUcs4(&scalar, 1);
        }
    }
    decoded += out.mid(from);
    return decoded;
}

QString PageText::readableText(const QString& html)
{
    QString text = html;
    // These go with their contents, and first: the general tag pattern further down would remove
    // only the tags and leave scripts and styles as text. The \b keeps "head" from matching
    // "<header>".
    for (const char* tag : {"script", "style", "noscript", "svg", "template", "head"}) {
        const QString name = QLatin1String(tag);
        const Pattern element =
            caseless(QStringLiteral("<") + name + QStringLiteral("\\b[\\s\\S]*?</") + name + QStringLiteral(">"));
        text.replace(element, QStringLiteral(" "));
    }
    static const Pattern comment(QStringLiteral("<!--[\\s\\S]*?-->"));
    // Before the tags, because a comment may hold a ">" at which the tag pattern would stop,
    // leaving the rest as text.
    text.replace(comment, QStringLiteral(" "));
    static const Pattern block = caseless(
        QStringLiteral("</?(p|div|section|article|li|h[1-6]|tr|br|header|footer|blockquote|pre)\\b[^>]*>"));
    // Block tags become line breaks before the other tags become spaces, or paragraphs would run
    // together.
    text.replace(block, QStringLiteral("\n"));
    static const Pattern tag(QStringLiteral("<[^>]+>"));
    text.replace(tag, QStringLiteral(" "));
    // Only after the tags are gone, so an escaped "&lt;b&gt;" survives as the visible text "<b>"
    // and isn't stripped as a tag.
    text = decodeEntities(text);
    static const Pattern lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x0B\\x0C\\x{0085}\\x{2028}\\x{2029}]"));
    static const Pattern blanks(QStringLiteral("[ \\t\\x{00A0}]+"));
    QStringList kept;
    // Line breaks of the source split lines as well, and blank lines fall away:
    // "<p>A&nbsp;&nbsp;B</p><p>C</p>" ends as "A B" and "C" on two lines.
    for (QString line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        line.replace(blanks, QStringLiteral(" "));
        line = line.trimmed();
        if (!line.isEmpty()) kept.append(line);
    }
    return firstCharacters(kept.join(u'\n'), 20000);
}

} // namespace corbelia
