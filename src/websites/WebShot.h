#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>
#include <variant>

namespace corbelia {

// The offscreen page capture: loads a web address in a hidden web view of
// 1440 × 900 points, waits until the page has loaded and holds still,
// scrolls through it stitching one picture of at most 16000 rows, and reads
// its title, excerpt and readable text. Every capture has its own view and
// takes it down before it reports; all captures share one profile that
// keeps nothing on disk. Only http and https are ever loaded, and nothing on
// this computer or its network unless the person typed that address (then
// only its own host and port). Main thread only.
class WebShot {
public:
    struct Page {
        QImage image; // 1440 wide, 900 to 16000 rows
        QString title;
        std::optional<QUrl> finalURL;
        QString excerpt;
        QString readable;
    };

    struct Failure {
        enum class Kind { load, offline, timeout, blank };
        Kind kind = Kind::blank;
        QString message; // for `load`
        QString description() const;
        bool operator==(const Failure&) const = default;

        static Failure load(const QString& message) { return {Kind::load, message}; }
        static Failure offline() { return {Kind::offline, {}}; }
        static Failure timeout() { return {Kind::timeout, {}}; }
        static Failure blank() { return {Kind::blank, {}}; }
    };

    using Result = std::variant<Page, Failure>;
    using Done = std::function<void(const Result&)>;

    static constexpr int viewportWidth = 1440;
    static constexpr int viewportHeight = 900;
    static constexpr int sampleWidth = 160;
    static constexpr int sampleHeight = 100;
    static constexpr int tallest = 16000;

    // Captures the page at `url`, giving up after `timeout` seconds; `done`
    // runs once, on the main thread, after the view is gone. `typed`: the
    // person gave this address themselves, so it may be on their network.
    static void capture(const QUrl& url, double timeout, bool typed, Done done);

    // The page's scrolling area as the measure script reports it: where it
    // starts in the viewport, how many of its rows show, how tall it all is.
    struct Geometry {
        int top = 0;
        int height = viewportHeight;
        int total = viewportHeight;
        bool operator==(const Geometry&) const = default;
    };
    static Geometry geometry(const QVariant& measured);
    // The seconds the last finished capture spent in its fixed waits (the
    // pauses between samples and the shortest wait of the frames script),
    // which no speed of the page's drawing shortens.
    static double lastFixedWaits();
    // The sentence of a capture that would lead off the web it was asked for.
    static QString leadsLocally();

    // Whether the capture may load an address at all: http and https only.
    static bool mayLoad(const QUrl& url);

    // Samples are 160 × 100 pixels of 4 bytes (red, green, blue, unused).
    // Blank: every pixel within 10 of the first in each colour.
    static bool isBlank(const QByteArray& sample);
    // Same: fewer than one pixel in 30 differs by 25 or more in a colour.
    static bool looksSame(const QByteArray& a, const QByteArray& b);
    // A picture as a sample: scaled to 160 × 100, 4 bytes a pixel.
    static QByteArray sample(const QImage& picture);

    // The page's title on one line: runs of white space made one space,
    // trimmed, at most 255 characters.
    static QString cleanTitle(const QString& title);
};

} // namespace corbelia
