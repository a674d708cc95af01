/*
 * Asks the outside service for a picture of a page while the page's text is fetched separately,
 * and joins the two into one page record. The screenshot request goes to the configured endpoint,
 * and its answer passes the status check, then decoding, then the height limit. A shared record
 * collects both answers and reports once, the picture's failure deciding at once. The key is
 * looked up in the environment, the keychain or a key file, and the launch-time move to the
 * keychain reads that file with the same line rules as the lookup.
 */
#include "websites/ContextShot.h"

#include "library/Provided.h"
#include "platform/Defaults.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace corbelia {

namespace {

// Longer than the 60000 ms the request gives the service, so the service's own timeout answer can
// arrive before Qt aborts the transfer.
constexpr int serviceTimeoutMs = 75000;

const QString couldntCapture = QStringLiteral("The page couldn’t be captured.");

// Unlike QString::trimmed, this leaves line breaks alone; the characters excepted are the ones
// keyLines cuts at. Text made only of blanks becomes empty.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x0B) &&
                                            c != QChar(0x0C) && c != QChar(0x85) && c != QChar(0x2028) &&
                                            c != QChar(0x2029); };
    while (start < end && blank(text.at(start))) ++start;
    while (end > start && blank(text.at(end - 1))) --end;
    return text.mid(start, end - start);
}

QStringList keyLines(const QString& text)
{
    // The pair \r\n stands first so that it counts as one break. Empty lines are dropped, so a
    // file rewritten from these lines has none.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x0B\\x0C\\x{0085}\\x{2028}\\x{2029}]"));
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

// A line cut at its first "=" with something before it; empty pieces dropped.
QStringList pieces(const QString& line)
{
    // The search starts at 1, so a leading "=" belongs to the name: "=A=b" gives "=A" and "b".
    // Only the first cut counts, which keeps "=" signs inside a key: "NAME=a=b" gives "NAME" and
    // "a=b". "NAME=" gives one piece, while "NAME= " gives two, the second empty.
    qsizetype at = line.indexOf(u'=', 1);
    while (at == 0) at = line.indexOf(u'=', at + 1);
    if (at < 0) return {trimBlanks(line)};
    QStringList out{trimBlanks(line.left(at))};
    const QString rest = line.mid(at + 1);
    if (!rest.isEmpty()) out.append(trimBlanks(rest));
    return out;
}

// Strips every quote at either end, of both kinds and without pairing them: "'abc" in mixed quotes
// comes out as abc. Quotes further in stay.
QString withoutQuotes(QString value)
{
    while (!value.isEmpty() && (value.front() == u'"' || value.front() == u'\'')) value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == u'"' || value.back() == u'\'')) value.chop(1);
    return value;
}

} // namespace

const QString ContextShot::keyVariable = QStringLiteral("CORBELIA_WEB_CAPTURE_KEY");
const QString ContextShot::hostSetting = QStringLiteral("webCaptureHost");

std::optional<QUrl> ContextShot::endpointFrom(const QString& environment, const QString& host)
{
    const auto scrape = [](QUrl at) {
        at.setPath(QStringLiteral("/v1/web/scrape"));
        return at;
    };
    if (!environment.isEmpty()) {
        const QUrl chosen(environment, QUrl::StrictMode);
        // The key travels in the request: in the clear only to this computer.
        const bool here = chosen.scheme() == u"http" &&
                          (chosen.host() == u"127.0.0.1" || chosen.host() == u"localhost" || chosen.host() == u"::1");
        if (chosen.isValid() && (chosen.scheme() == u"https" || here) && !chosen.host().isEmpty() &&
            chosen.userInfo().isEmpty())
            return scrape(chosen.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
    }
    // The setting names a host alone (with its port when it needs one).
    const QString written = host.trimmed();
    if (written.isEmpty() || written.contains(u'/') || written.contains(u'@') || written.contains(u'?') ||
        written.contains(u'#'))
        return std::nullopt;
    const QUrl at(QStringLiteral("https://") + written, QUrl::StrictMode);
    if (!at.isValid() || at.host().isEmpty()) return std::nullopt;
    return scrape(at);
}

std::optional<QUrl> ContextShot::endpoint()
{
    // Fixed at the first call: a setting changed later has no effect until the next run.
    static const std::optional<QUrl> url =
        endpointFrom(qEnvironmentVariable("CORBELIA_WEB_CAPTURE_ENDPOINT"), Defaults::shared().string(hostSetting));
    return url;
}

QString ContextShot::keysFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corbelia/keys.env");
}

std::optional<QString> ContextShot::keyIn(const QString& text)
{
    for (const QString& line : keyLines(text)) {
        const QStringList parts = pieces(line);
        // A bare "NAME=" has one piece and is passed over, so a later line can still give the key.
        // NAME="" has two and ends the search with none, as its value is empty without the quotes.
        if (parts.size() != 2 || parts[0] != keyVariable) continue;
        const QString value = withoutQuotes(parts[1]);
        if (value.isEmpty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<QString> ContextShot::apiKey()
{
    const QString set = qEnvironmentVariable(keyVariable.toLatin1().constData());
    if (!set.isEmpty()) return set;
    ServiceKeys* keys = Provided<ServiceKeys>::get();
    // Where the keychain is in use its answer is final, even when it holds no key; the file is not
    // tried after it.
    if (keys && keys->available()) return keys->value(keyVariable);
    QFile file(keysFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // Invalid bytes turn into replacement characters when decoded, so encoding the text again
    // gives other bytes than the file's.
    if (text.toUtf8() != bytes) return std::nullopt; // not UTF-8
    return keyIn(text);
}

void ContextShot::migrateKey()
{
    ServiceKeys* keys = Provided<ServiceKeys>::get();
    if (!keys || !keys->available()) return;
    const QString path = keysFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    const std::optional<QString> key = keyIn(text);
    // The key must be in the keychain before the file is touched. If saving fails, the file keeps
    // its line and the next launch can try again.
    if (!key || !keys->save(*key, keyVariable)) return;
    QStringList kept;
    // Each line that sets the name goes, not just the one the key came from, or a later duplicate
    // would leave a key behind in the file.
    for (const QString& line : keyLines(text)) {
        const QStringList parts = pieces(line);
        if (parts.size() == 2 && parts[0] == keyVariable) continue;
        kept.append(line);
    }
    if (kept.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // QSaveFile writes to a temporary file and swaps it in at commit, so a failure on the way
    // leaves the old file whole. The permissions are narrowed before the first byte is written.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write((kept.join(u'\n') + u'\n').toUtf8());
    if (out.commit()) QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// A status without a sentence of its own, such as 404 or 500, goes into the general one with its
// number.
std::optional<QString> ContextShot::statusSentence(int status)
{
    if (status >= 200 && status <= 299) return std::nullopt;
    if (status == 401 || status == 403) return QStringLiteral("The screenshot service rejected the API key.");
    if (status == 402 || status == 429) return QStringLiteral("The screenshot service’s limit has been reached.");
    return QStringLiteral("The screenshot service couldn’t capture this page (%1).").arg(status);
}

QImage ContextShot::capHeight(const QImage& picture)
{
    const qint64 width = picture.width();
    // Multiplies before dividing: 16000 / 1440 alone would round down to 11 and cut a 1440 wide
    // picture at 15840. A width of 2880 allows 32000 rows, a width of 1000 allows 11111.
    const qint64 cap = width * 16000 / 1440;
    if (picture.height() <= cap) return picture;
    const QImage top = picture.copy(0, 0, int(width), int(cap));
    // copy gives a null image when memory runs out; the uncut picture is then still better than
    // none.
    return top.isNull() ? picture : top;
}

// Expects {"screenshot": {"success": true, "data": "data:image/webp;base64,..."}}. toObject gives
// an empty object for other types, so the lookups can come before the shape is checked. Success
// has to be the JSON value true; 1 or "true" is a failure.
std::variant<QImage, ContextShot::Failure> ContextShot::readAnswer(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return Failure{error.errorString()};
    const QJsonValue shot = json.object().value(QStringLiteral("screenshot"));
    const QJsonValue data = shot.toObject().value(QStringLiteral("data"));
    if (!json.isObject() || !shot.isObject() || shot.toObject().value(QStringLiteral("success")) != QJsonValue(true) ||
        !data.isString())
        return Failure{couldntCapture};
    const QString text = data.toString();
    // The image data begins after the comma that ends the data URL's prefix.
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0) return Failure{couldntCapture};
    const QByteArray bytes = QByteArray::fromBase64(text.mid(comma + 1).toLatin1());
    if (bytes.isEmpty()) return Failure{couldntCapture};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // In megabytes. The full page is decoded before capHeight cuts it, so the limit must hold the
    // whole picture: at 1440 pixels and 4 bytes each, 1024 is enough for about 186000 rows. Beyond
    // it the read gives a null image, which is reported as a failure.
    reader.setAllocationLimit(1024);
    const QImage picture = reader.read();
    if (picture.isNull()) return Failure{couldntCapture};
    return capHeight(picture);
}

void ContextShot::screenshot(QNetworkAccessManager& network, const QUrl& url, const QString& key,
                             std::function<void(const Shot&)> done)
{
    const std::optional<QUrl> at = endpoint();
    if (!at) {
        // Delivered from the event loop, not from inside this call. In capture an immediate
        // failure would settle everything before the text's fetch had started, leaving that fetch
        // with nobody to stop it.
        QTimer::singleShot(0, &network, [done] { done(Failure{couldntCapture}); });
        return;
    }
    QNetworkRequest request(*at);
    request.setTransferTimeout(serviceTimeoutMs);
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QJsonObject body{
        {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
        {QStringLiteral("formats"), QJsonObject{{QStringLiteral("screenshot"), true}}},
        {QStringLiteral("screenshotParams"),
         QJsonObject{{QStringLiteral("area"), QStringLiteral("fullPage")}, {QStringLiteral("format"), QStringLiteral("webp")}}},
        {QStringLiteral("sharedParams"),
         QJsonObject{{QStringLiteral("viewport"), QJsonObject{{QStringLiteral("width"), 1440}, {QStringLiteral("height"), 900}}},
                     {QStringLiteral("dismissCookies"), true},
                     {QStringLiteral("dismissPopups"), true},
                     {QStringLiteral("settleAnimations"), true}}},
        {QStringLiteral("timeoutOpts"),
         QJsonObject{{QStringLiteral("milliseconds"), 60000}, {QStringLiteral("behavior"), QStringLiteral("fail")}}},
    };
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The reply is the connection's context and belongs to the network manager, so destroying the
    // manager ends the request without a call to done.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer arrived, for instance when the connection failed or timed
        // out, so Qt's own description is passed on.
        if (!status.isValid()) {
            done(Failure{reply->errorString()});
            return;
        }
        if (const std::optional<QString> sentence = statusSentence(status.toInt())) {
            done(Failure{*sentence});
            return;
        }
        const std::variant<QImage, Failure> read = readAnswer(reply->readAll());
        done(read);
    });
}

// Both callbacks hold the shared record, which keeps it alive until the later one is finished with
// it.
void ContextShot::capture(QNetworkAccessManager& network, const QUrl& url, const QString& key, bool typed,
                          std::function<void(const std::variant<WebShot::Page, Failure>&)> done)
{
    // Both requests run at once; the screenshot's answer is waited for first.
    struct Both {
        std::optional<Shot> shot;
        std::optional<PageText> text;
        std::function<void(const std::variant<WebShot::Page, Failure>&)> done;
        PageText::Cancel cancelText;
        QUrl url;
        // Runs after each answer. Text alone waits for the picture and a picture waits for the
        // text, but a failed picture ends the capture at once. An emptied done marks it as
        // settled, so a late text changes nothing.
        void settle()
        {
            if (!done || !shot) return;
            if (const auto* failure = std::get_if<Failure>(&*shot)) {
                // Without a picture the page's text is of no use: its fetch stops.
                if (!text && cancelText) std::exchange(cancelText, nullptr)();
                std::exchange(done, nullptr)(*failure);
                return;
            }
            if (!text) return;
            WebShot::Page page;
            page.image = std::get<QImage>(*shot);
            page.title = text->title;
            page.excerpt = text->excerpt;
            page.readable = text->readable;
            page.finalURL = text->finalURL.value_or(url);
            // done is taken out of the record before it runs, so a call to settle from within it
            // finds nothing left to report.
            std::exchange(done, nullptr)(page);
        }
    };
    auto both = std::make_shared<Both>();
    both->done = std::move(done);
    both->url = url;
    screenshot(network, url, key, [both](const Shot& shot) {
        both->shot = shot;
        both->settle();
    });
    both->cancelText = PageText::fetch(url, typed, [both](const PageText& text) {
        both->text = text;
        both->settle();
    });
}

} // namespace corbelia
