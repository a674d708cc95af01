#pragma once

#include "media/CardEnv.h"
#include "canvas/cards/CardSlot.h"

#include <QObject>
#include <QRectF>
#include <array>
#include <memory>
#include <optional>

class QPainter;
class QStaticText;

namespace corbelia {

// The face of one kind of card. The card layer calls it with the painter
// already moved and scaled so that (0, 0) is the card's top-left corner
// and one unit is one canvas unit; `slot.size` is the card's frame. The
// painter's world transform carries the true on-screen scale (camera zoom
// × 1.1); `slot.zoom` is the layer zoom faces choose their detail by.
// Faces are called on the main thread, once per card per frame: keep
// expensive work (pictures, excerpts) cached and ask for a redraw through
// CardFaces::changed when it arrives. While the screen's picture is drawn
// in bands of rows (PaintBands), a face is called in each band its card
// shows in, on the bands' threads at once: there it only reads what it
// keeps and tells PaintBands of anything it would have to make.
class CardFace {
public:
    virtual ~CardFace() = default;
    virtual void paint(QPainter& painter, const CardSlot& slot) const = 0;
    // The rounded box (from the card's top-left, in canvas units) that the
    // face fills opaquely first whatever it shows, or none: the card layer
    // does not draw what lies behind it there.
    struct Solid {
        QRectF rect;
        double radius = 0;
    };
    virtual std::optional<Solid> solid(const CardSlot& slot) const
    {
        (void)slot;
        return std::nullopt;
    }
    // Lets go of what the face keeps for cards no longer drawn.
    virtual void retain(const QSet<QString>& keys) const { (void)keys; }
};

// The least face every kind starts with: a rounded card of its size in its
// colour, with its title.
class PlainCardFace : public CardFace {
public:
    void paint(QPainter& painter, const CardSlot& slot) const override;

private:
    // None in a band for a title not laid out yet: a miss.
    static const QStaticText* titleText(const QString& title, QSizeF box, double size);
    static QRectF titleRect(const CardSlot& slot);
};

// The faces in use, one per kind, process-wide. The cards code installs
// its faces at start-up; until then each kind draws the plain face.
class CardFaces : public QObject {
    Q_OBJECT
public:
    static CardFaces& shared();
    void install(FaceKind kind, std::unique_ptr<CardFace> face);
    const CardFace& face(FaceKind kind) const;
    const CardFace& face(const CardSlot& slot) const { return face(faceKind(slot)); }
    // A face's content changed (a picture or excerpt arrived): redraw.
    void notifyChanged() { Q_EMIT changed(); }
    // What faces read around them; the screen sets it before it draws.
    const CardEnv& environment() const { return m_env; }
    void setEnvironment(const CardEnv& env) { m_env = env; }
    // After a frame: faces forget the cards that were not drawn. With
    // `same`, the keys are those of the last call and only their cards were
    // drawn since: nothing is left to forget (a lookup per card spared), and
    // only the frame's end is told.
    void retain(const QSet<QString>& keys, bool same = false) const;

Q_SIGNALS:
    void changed();

private:
    CardFaces();
    std::array<std::unique_ptr<CardFace>, 6> m_faces;
    CardEnv m_env;
};

} // namespace corbelia
