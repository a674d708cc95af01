#pragma once

#include "library/Node.h"

#include <QImage>
#include <QSizeF>
#include <QPointF>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace corbelia {

class CanvasModel;
class ItemDetails;
class LayerPopView;
class Library;
class LinkHeader;

// The screen of one saved website: its picture in a reading column and its
// details panel (title, notes, address) beside the column or above it, on
// white. A website without a picture shows a card that says so. Full-window
// (over the canvas of `model`) it grows out of the point it was opened from
// and has a header with the trail and the website's menu; embedded in a
// pane nothing pops and the menu is the pane's. The website is an item of
// the library given, which outlives the screen, as does the model.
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
    bool embedded() const { return m_embedded; }
    // The unit point the screen grows from: the origin in a screen of
    // `size`, else the centre.
    static QPointF anchor(std::optional<QPointF> origin, QSizeF size);
    // Full-window only; none embedded.
    LinkHeader* header() const { return m_header; }
    LayerPopView* pop() const { return m_pop; }
    bool grown() const { return m_grown; }
    // Hides the header while a file is open over the screen.
    void setHeaderShown(bool shown);
    QString menuID() const;
    // The card's picture of the top of `file` while the tiles are cut, when
    // the picture memory holds it.
    std::optional<QImage> preview(const QString& file) const;
    bool hasPicture() const { return m_shot && m_shot->size && m_shot->size->width() > 0; }
    ItemDetails* details() const { return m_details; }

    // What the card says while there is no picture: taking one, waiting
    // for the network, or that the page could not be shown.
    enum class Status { pending, offline, failed };
    Status status() const;
    static QString message(Status status);
    static QString symbol(Status status);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Picture;
    void grow();
    void followHeader();
    void layOut();
    void loadShot();
    void captureChanged();
    QWidget* makeDetails();
    int detailsHeightFor(int width) const;
    // Tab goes as the screen is drawn: the header, the column, the details.
    void orderTabs();

    Library& m_library;
    Node m_node;
    CanvasModel* m_model;
    std::optional<QPointF> m_origin;
    bool m_embedded;
    bool m_grown = false;
    bool m_headerShown = true;
    LayerPopView* m_pop = nullptr;
    LinkHeader* m_header = nullptr;
    QWidget* m_body; // the white screen and all it holds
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
