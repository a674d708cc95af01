/*
 * Opens a video, reads its length and shown size, then seeks to a few moments, decodes one frame
 * near each and has it recognised. readStill gathers the labels and longest text of the stills in
 * one Tallies, which keptLabels and describe turn into the first line of the result. A single
 * Deadline is shared by the opening and the stills and is restarted for each phase. A still that
 * fails is passed over, so a video with known facts gives at least its describing line.
 */
#include "search/VideoText.h"

#include "search/PictureText.h"
#include "search/TextRecognition.h"
#include "media/MediaDecoding.h"

#include <QElapsedTimer>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

// Fractions of the running time: a video of 100 seconds is looked at near 15, 40, 65 and 90
// seconds.
constexpr double stillPositions[] = {0.15, 0.4, 0.65, 0.9};
constexpr double tolerance = 1; // seconds either side of a still's time

// Stops libav's reading once the deadline passes, so that no file holds the
// indexer longer than the limits allow.
struct Deadline {
    QElapsedTimer clock;
    double limit = 0;
    void start(double seconds)
    {
        limit = seconds;
        clock.start();
    }
    // libav calls this during blocking reads with the pointer given beside it; a result other than
    // 0 makes it give up the read.
    static int passed(void* self)
    {
        const auto* d = static_cast<const Deadline*>(self);
        return double(d->clock.nsecsElapsed()) / 1e9 > d->limit ? 1 : 0;
    }
};

} // namespace

QString VideoText::runningTime(double seconds)
{
    // Rounding comes before the choice of form, so 59.6 gives 1:00 and 3599.5 gives 1:00:00.
    const qint64 s = qint64(std::round(seconds));
    if (s <= 3599) return QString::asprintf("%d:%02d", int(s / 60), int(s % 60));
    return QString::asprintf("%d:%02d:%02d", int(s / 3600), int((s / 60) % 60), int(s % 60));
}

void VideoText::readStill(const QImage& still, Tallies& tallies)
{
    const TextRecognition::Recognized seen = TextRecognition::recognizeText(still, true);
    for (const QString& label : seen.labels) {
        if (!tallies.counts.contains(label)) tallies.order << label;
        ++tallies.counts[label];
    }
    // The outer optional is set by the first still even when that still had no text. Later stills
    // replace it only with strictly longer text, so the earlier one wins a tie.
    if (!tallies.best) {
        tallies.best = seen.text;
    } else if (seen.text && (!*tallies.best || seen.text->size() > (*tallies.best)->size())) {
        tallies.best = seen.text;
    }
}

QStringList VideoText::keptLabels(const Tallies& tallies)
{
    std::vector<std::pair<int, QString>> numbered;
    for (int i = 0; i < tallies.order.size(); ++i) numbered.emplace_back(i, tallies.order[i]);
    // Labels seen in more stills come first, equals in order of first sight: a, b, c seen 1, 3 and
    // 1 times become b, a, c.
    std::stable_sort(numbered.begin(), numbered.end(), [&](const auto& a, const auto& b) {
        const int ca = tallies.counts.value(a.second), cb = tallies.counts.value(b.second);
        return ca != cb ? ca > cb : a.first < b.first;
    });
    QStringList kept;
    for (const auto& entry : numbered) {
        if (kept.size() >= labelsKept) break;
        kept << entry.second;
    }
    return kept;
}

QString VideoText::describe(const QString& fileName, const Facts& facts, const QStringList& labels)
{
    QString line = QStringLiteral("Video · ");
    if (const QString words = PictureText::nameWords(fileName); !words.isEmpty()) line += words + QStringLiteral(" · ");
    line += runningTime(facts.duration) + QStringLiteral(" · ") + QString::number(qint64(facts.width)) +
            QStringLiteral("×") + QString::number(qint64(facts.height));
    if (!labels.isEmpty()) line += QStringLiteral(" · shows ") + labels.join(QStringLiteral(", "));
    return line;
}

std::optional<QString> VideoText::videoText(const QString& path)
{
    // Declared before the input so that it is destroyed after it: the input's callback holds this
    // object's address.
    Deadline deadline;
    deadline.start(loadingLimit);
    if (!MediaDecoding::available()) return std::nullopt;
    MediaDecoding::Input input;
    // The context is made by hand so that the callback is in place before opening, which can
    // itself block.
    input.format = MediaDecoding::av().avformat_alloc_context();
    if (!input.format) return std::nullopt;
    input.format->interrupt_callback = {&Deadline::passed, &deadline};
    if (!input.open(path)) return std::nullopt;
    Facts facts;
    facts.duration = input.duration().value_or(0);
    const int index = MediaDecoding::av().av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVStream* stream = index >= 0 ? input.format->streams[index] : nullptr;
    // An attached picture is cover art, so a sound file that has only that counts as having no
    // video.
    if (stream && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        facts.width = stream->codecpar->width;
        facts.height = stream->codecpar->height;
        // A track recorded upright but shown turned a quarter shows its sides exchanged.
        if (std::fmod(std::abs(MediaDecoding::turn(stream)), 180.0) == 90.0) std::swap(facts.width, facts.height);
    } else {
        stream = nullptr;
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(facts.duration > 0) || !stream || !(facts.width > 0)) return std::nullopt;

    Tallies tallies;
    MediaDecoding::Decoder decoder;
    if (decoder.open(stream)) {
        const AVRational base = stream->time_base;
        const double turn = MediaDecoding::turn(stream);
        for (double position : stillPositions) {
            // Each still gets a full limit of its own, whatever the opening or the stills before
            // it used.
            deadline.start(stillLimit);
            const double at = position * facts.duration;
            // Seconds to stream time units: with a base of 1/90000, 2 seconds are 180000. The max
            // keeps a zero numerator from dividing by zero.
            const auto ticks = [&](double seconds) { return int64_t(seconds * base.den / std::max(1, base.num)); };
            const int64_t earliest = ticks(std::max(0.0, at - tolerance));
            const int64_t latest = ticks(at + tolerance);
            // Seeking backward lands at or before the wanted time, usually on a key frame, so
            // decoding runs forward from there and the callback below passes over frames that are
            // too early. The flush drops what the decoder still holds from the previous position.
            if (MediaDecoding::av().av_seek_frame(input.format, index, ticks(at), AVSEEK_FLAG_BACKWARD) < 0) continue;
            MediaDecoding::av().avcodec_flush_buffers(decoder.context);
            QImage still;
            MediaDecoding::decodeFrames(input, index, decoder, [&](const AVFrame* frame) {
                const int64_t pts = frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE && pts < earliest) return true;
                // The next frame is past the tolerance too: no still near this time.
                if (pts != AV_NOPTS_VALUE && pts > latest) return false;
                still = MediaDecoding::pictureOf(frame, stillSide);
                return false;
            });
            // The clock is checked again because a frame may arrive after the limit. Recognition
            // is not under this clock; it has its own limit.
            if (still.isNull() || Deadline::passed(&deadline)) continue;
            // Frames are decoded as recorded, so the still is turned upright before its text is
            // read.
            if (turn != 0) still = still.transformed(QTransform().rotate(turn), Qt::SmoothTransformation);
            readStill(still, tallies);
        }
    }
    QStringList out{describe(path.section(u'/', -1), facts, keptLabels(tallies))};
    // Three checks in order: a still was read, it had text, and the text is not empty.
    if (tallies.best && *tallies.best && !(*tallies.best)->isEmpty()) out << **tallies.best;
    return out.join(u'\n');
}

} // namespace corbelia
