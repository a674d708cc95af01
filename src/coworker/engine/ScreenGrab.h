#pragma once

#include <QImage>
#include <QString>
#include <optional>

class QWidget;

namespace corbelia {

class SerialQueue;

// The picture of the window the person saw when they called up the
// coworker, written as a JPEG for the request that follows so that the
// tool server can show it to the model. Main thread; files are written,
// removed and swept on the screen queue.
class ScreenGrab final {
public:
    static ScreenGrab& shared();
    static SerialQueue& queue();

    // Takes a new picture of the window; none for a hidden or minimised one.
    void grab(QWidget* window);
    const std::optional<QImage>& image() const { return m_image; }
    double took() const { return m_took; }
    const QString& how() const { return m_how; }
    int token() const { return m_token; }

    // The request's screen file, written in the background; none without a picture.
    std::optional<QString> writeFile(const QString& name);
    // Waits for a pending write of that file, then removes it.
    void removeFile(const QString& name);
    // Queues the sweep of the coworker's folder.
    void removeOldFiles();

    static QString fileURL(const QString& name);
    static bool writeJPEG(const QImage& image, const QString& path);
    // Removes screen files modified more than ten minutes before `now`.
    static void sweep(const QString& folder, double now);
    QString describe(const QImage& image) const;

private:
    ScreenGrab() = default;
    std::optional<QImage> m_image;
    double m_took = 0;
    QString m_how;
    int m_token = 0;
};

} // namespace corbelia
