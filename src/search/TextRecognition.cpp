#include "search/TextRecognition.h"

#include "platform/Modules.h"
#include "search/PictureLabels.h"
#include "search/TextRecognitionCalls.h"

#include <atomic>

namespace corbelia {

namespace {

RecognizeText recognizer()
{
    static const auto entry =
        reinterpret_cast<RecognizeText>(Modules::symbol("corbelia_recognition", CORBELIA_RECOGNITION_ENTRY));
    return entry;
}

constexpr std::chrono::milliseconds usualLimit = std::chrono::seconds(30);
std::atomic<qint64> limitMs{usualLimit.count()};

} // namespace

std::chrono::milliseconds TextRecognition::recognitionLimit()
{
    return std::chrono::milliseconds(limitMs.load(std::memory_order_relaxed));
}

void TextRecognition::setRecognitionLimitForTesting(std::optional<std::chrono::milliseconds> limit)
{
    limitMs.store(limit.value_or(usualLimit).count(), std::memory_order_relaxed);
}

TextRecognition::Recognized TextRecognition::recognizeText(const QImage& picture, bool labels)
{
    Recognized out;
    if (labels) out.labels = pictureLabels(picture);
    if (picture.isNull() || picture.width() < 3 || picture.height() < 3) return out;
    const RecognizeText recognize = recognizer();
    if (!recognize) return out;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // A picture gets a deadline of its own: a page of noise must not take
    // the time of the pages after it. One past it gives nothing (its words
    // are then only half made, which the engine's text cannot be read from).
    QString text;
    const auto take = [](const char* raw, void* sink) { *static_cast<QString*>(sink) = QString::fromUtf8(raw); };
    if (recognize(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()),
                  int(recognitionLimit().count()), take, &text) != 0)
        return out;
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString bare = line.trimmed();
        if (!bare.isEmpty()) lines << bare;
    }
    if (!lines.isEmpty()) out.text = lines.join(u'\n');
    return out;
}

} // namespace corbelia
