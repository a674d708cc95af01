#pragma once

#include "media/CardEnv.h"
#include "canvas/cards/CardTitle.h"
#include "library/Block.h"
#include "library/Node.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace corbelia {

// The face of a page; laid out and painted as CardFaces.h says of every face.

// A page: icon, title, the first lines of the page with its first pictures.
class PageCardView {
public:
    using Excerpt = QList<ExcerptLine>;
    using Pictures = QList<std::optional<QImage>>;

    PageCardView() = default;
    // Seeded from what is already known (the small faces in fans and peeks).
    PageCardView(std::optional<Excerpt> excerpt, std::optional<Pictures> pictures);

    void paint(QPainter& painter, const QRectF& rect, const Node& node, double zoom, bool renaming, const CardEnv& env);
    // The white card every page face fills before its lines.
    static std::pair<QRectF, double> solidBox() { return {QRectF(0, 0, 176, 224), 16}; }
    static void paintIcon(QPainter& painter, const QRectF& box, const QString& name, double size);
    static bool isNameless(const QString& title);

    // The excerpt and pictures of pages (PageCardView+Loads.cpp). Main thread.
    static std::optional<Excerpt> cachedLines(Library& library, const QString& id);
    static std::optional<Pictures> cachedPictures(Library& library, const QString& id);
    // Calls `done` on the main thread once the lines are known; requests of
    // one main-loop turn share one read, 200 ids per statement.
    static void lines(Library& library, const QString& id, std::function<void(const Excerpt&)> done);
    static void pictures(Library& library, const QString& id, std::function<void(const Pictures&)> done);
    // The picture list of a page document (at most 4 entries, depth first).
    static Pictures picturesOf(const QString& doc);
    static std::optional<QImage> pictureFrom(const std::optional<QString>& source);
    static void waitForLoads();

private:
    // Asks for the lines again when the page's stamp changed since the last
    // ask; false in a band, which may not ask (it misses instead).
    bool follow(const Node& node, const CardEnv& env);
    // Draws what the view holds: only reads it, so that bands of one
    // picture on several threads can draw the same page at once.
    void draw(QPainter& painter, const QRectF& rect, const Node& node, double zoom, bool renaming,
              const CardEnv& env) const;

    std::optional<Excerpt> m_excerpt;
    mutable CardTitle::Kept m_title;             // kept from the const draw, on the main thread
    mutable std::vector<CardText::Kept> m_lines; // of the shown lines of the excerpt, as the title
    std::optional<Pictures> m_pictures;
    QString m_loaded; // the id and stamp the load ran for
    double m_loadedAt = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
