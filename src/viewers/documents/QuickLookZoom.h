#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// The zoom of a converted document: the levels its room allows, the one the
// reader chose (none follows the fit) and the steps of the zoom control and
// keys, all in whole percents, multiples of 25. A value type; the view that
// shows the document holds one.
struct QuickLookZoom {
    std::optional<int> chosen; // none: the fit level
    int fit = 100;
    int widest = 100;
    bool zoomable = false;

    // Word documents zoom; other converted formats only once a page shows.
    static bool zoomableFile(const QString& path);

    int shown() const;
    bool canZoomOut() const { return shown() > 50; }
    bool canZoomIn() const { return widest >= shown() + 25; }

    // The width in points of the area the page lives in.
    void setRoom(double room);
    void zoomOut();
    void zoomIn();
    void actualSize();
    void fitRoom();
    // The key step: 0 fits, below zoom out, above zoom in.
    void keyStep(int direction);

    bool operator==(const QuickLookZoom&) const = default;
};

} // namespace corbelia
