#pragma once

#include "websites/PageText.h"
#include "websites/WebShot.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace corbelia {

// The client of the outside web-capture service, used instead of the
// offscreen capture when a key for it is set: a full-page screenshot from
// the service and the page's texts from its own fetch of the HTML, as the
// same page record the offscreen capture makes. Main thread.
class ContextShot {
public:
    // The variable that holds the key, and the account it is kept under in the keychain.
    static const QString keyVariable;
    // The setting that names the service's host.
    static const QString hostSetting;
    // The service's scrape endpoint, or none when no service is set up:
    // CORBELIA_WEB_CAPTURE_ENDPOINT (an address, over plain HTTP only to
    // this computer), else the host the setting names, over HTTPS. Read once.
    static std::optional<QUrl> endpoint();
    // The same from the variable's and the setting's values.
    static std::optional<QUrl> endpointFrom(const QString& environment, const QString& host);
    // "keys.env" in the folder "Corbelia" of the user's data folder.
    static QString keysFile();

    // The key: the environment's, else the keychain's, else none; where the
    // keychain is not used (driver and test runs) the key file's instead.
    static std::optional<QString> apiKey();
    // The key a key file's text sets, or none (the first line of its name decides).
    static std::optional<QString> keyIn(const QString& text);
    // Moves a key found in the key file into the keychain and rewrites the
    // file without that line (owner-only), at launch.
    static void migrateKey();

    struct Failure {
        QString sentence;
        bool operator==(const Failure&) const = default;
    };
    // The sentence of a status the service answered with (2xx gives none).
    static std::optional<QString> statusSentence(int status);
    // Cuts a picture to 16000 rows for every 1440 pixels of width.
    static QImage capHeight(const QImage& picture);
    // The picture in a successful answer's body, or the failure it is.
    static std::variant<QImage, Failure> readAnswer(const QByteArray& body);

    using Shot = std::variant<QImage, Failure>;
    static void screenshot(QNetworkAccessManager& network, const QUrl& url, const QString& key,
                           std::function<void(const Shot&)> done);
    // The whole capture: the screenshot and the page's text at once; the
    // screenshot's failure is the capture's. `done` runs once.
    static void capture(QNetworkAccessManager& network, const QUrl& url, const QString& key, bool typed,
                        std::function<void(const std::variant<WebShot::Page, Failure>&)> done);
};

// The keychain as the websites use it, provided by the application. Without
// one no key is read from or moved into the keychain.
class ServiceKeys {
public:
    virtual ~ServiceKeys() = default;
    // Whether the keychain is used at all in this run.
    virtual bool available() = 0;
    virtual std::optional<QString> value(const QString& account) = 0;
    virtual bool save(const QString& text, const QString& account) = 0;
};

} // namespace corbelia
