#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace corbelia {

// The searchable text of a video: a describing line (the word Video, the
// words of its name, its running time, its shown size and what it shows)
// and the wordiest text read in four stills spread over it. Reads through
// libavformat and libavcodec, every wait bounded by a time limit.
// Synchronous; any thread.
class VideoText {
public:
    VideoText() = delete;

    // The duration and shown size of the first video track.
    struct Facts {
        double duration = 0;
        double width = 0;
        double height = 0;
    };
    // Label words seen over the stills and the wordiest text.
    struct Tallies {
        QHash<QString, int> counts;
        QStringList order;
        std::optional<std::optional<QString>> best; // unset until a still was read
    };

    // None when the video's facts cannot be loaded.
    static std::optional<QString> videoText(const QString& path);
    static void readStill(const QImage& still, Tallies& tallies);
    static QStringList keptLabels(const Tallies& tallies);
    static QString runningTime(double seconds);
    static QString describe(const QString& fileName, const Facts& facts, const QStringList& labels);

    static constexpr double loadingLimit = 10;
    static constexpr double stillLimit = 10;
    static constexpr int stillSide = 1280;
    static constexpr int labelsKept = 12;
};

} // namespace corbelia
