#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace corbelia {

// Text recognition of one picture: the recognised lines in reading order,
// and the label words of what it shows when asked. Recognition runs through
// Tesseract's English model, one engine per thread, kept for the thread's
// life; labels through pictureLabels (PictureLabels.h). Synchronous; any thread.
class TextRecognition {
public:
    TextRecognition() = delete;

    struct Recognized {
        std::optional<QString> text; // lines joined by line feeds; none when nothing was read
        QStringList labels;
    };
    static Recognized recognizeText(const QImage& picture, bool labels);
    // The most one picture's recognition takes; a noisy scanned page takes
    // a few seconds.
    static std::chrono::milliseconds recognitionLimit();
    // Cuts the limit down (none puts it back). For tests.
    static void setRecognitionLimitForTesting(std::optional<std::chrono::milliseconds> limit);
};

} // namespace corbelia
