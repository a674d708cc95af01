#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// The searchable text of a picture: a describing line (photo, screenshot or
// picture; the words of its name; when and with which camera it was taken;
// its size and shape; what it shows) and the text recognised in it. Facts
// come from the file's metadata without decoding it. Synchronous; any thread.
class PictureText {
public:
    PictureText() = delete;

    struct Facts {
        int width = 0;
        int height = 0;
        double dpi = 0;
        QString make;
        QString model;
        std::optional<QString> date; // "year:month:day time"
    };

    static QString pictureText(const QString& path);
    static QString describePicture(const QString& path);
    // The line for facts already read, for a file of this name.
    static QString describe(const Facts& facts, const QString& fileName);
    static Facts readFacts(const QString& path);
    // The searchable words of a file name (camera and app words, numbers,
    // dates and times left out); possibly empty.
    static QString nameWords(const QString& fileName);

    static constexpr int recognitionSide = 2048;
};

} // namespace corbelia
