#pragma once

#include "library/Node.h"

#include <QSizeF>
#include <QPointF>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace corbelia {

class CanvasModel;
class ItemDetails;
class Library;

// The screen of one saved website: its picture in a reading column and its
// details panel (title, notes, address) beside the column or above it, on
// white. A website without a picture shows a card that says so. This is the
// form a pane holds (no header, nothing pops); its menu is the pane's. The
// website is an item of the library given, which outlives the screen.
class LinkScreen : public QWidget {
    Q_OBJECT
public:
    LinkScreen(Library& library, const Node& node, CanvasModel* model, std::optional<QPointF> origin, bool embedded,
               QWidget* parent = nullptr);

    // Where things go in a screen `width` wide, in screen points.
    struct Columns {
        bool narrow = false;
        double column = 0;      // the picture's width, before the 1.1 scale
        double side = 0;        // its leading pad, before the scale
        double pictureX = 0;    // pixel-rounded, scaled
        double pictureWidth = 0;
        double detailsX = 0;    // wide: where the details' own scroll area starts
    };
    static Columns columns(double width, double displayScale);

    const Node& node() const { return m_node; }
    QString menuID() const;
    bool hasPicture() const { return m_shot && m_shot->size && m_shot->size->width() > 0; }
    ItemDetails* details() const { return m_details; }

    // What the card says while there is no picture: taking one, waiting
    // for the network, or that the page could not be shown.
    enum class Status { pending, offline, failed };
    Status status() const;
    static QString message(Status status);
    static QString symbol(Status status);
    // The status card's words when the capture failed.
    static QString missingMessage() { return message(Status::failed); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    class Picture;
    void layOut();
    void loadShot();
    void captureChanged();
    QWidget* makeDetails();
    int detailsHeightFor(int width) const;

    Library& m_library;
    Node m_node;
    bool m_embedded;
    struct Shot {
        QString url;
        std::optional<QSizeF> size;
        QString version;
    };
    std::optional<Shot> m_shot;
    bool m_wasPending = false;
    QScrollArea* m_scroll;
    QWidget* m_content;
    Picture* m_pictureView;
    ItemDetails* m_details = nullptr;
    QScrollArea* m_detailsScroll;
    QWidget* m_detailsHolder;
};

} // namespace corbelia
