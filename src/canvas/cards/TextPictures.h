#pragma once

#include "platform/HandOvers.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QPoint>
#include <QRectF>
#include <QRgb>
#include <QSet>
#include <QtGlobal>
#include <atomic>
#include <functional>

class QPainter;

namespace corbelia {

// Card text kept as pictures at the device's scale: a frame of many cards
// copies one picture per block of text instead of placing every glyph.
//
// A picture is made the second time a text is drawn at one scale, so the
// passing scales of a zoom draw their text directly and leave nothing
// behind. The pictures share a budget of bytes; a new one only pushes out
// pictures drawn in neither the current frame nor the one before, so text
// that does not fit the budget is drawn directly rather than remade in turn
// every frame. Main thread, or a band of a picture drawn in bands: there a
// picture is only looked up (see picture()).
class TextPictures {
public:
    struct Key {
        quint64 text = 0; // the laid-out text's serial number
        QRgb color = 0;
        double scale = 0; // device pixels a point
        // The opaque colour every part of the picture lands on, when the
        // caller knows it (none: 0). The picture is then kept already laid
        // over it, opaque, and put down as it is: a copy, not a blend.
        QRgb ground = 0;
        bool operator==(const Key&) const = default;
    };
    // Cut to the text's ink: only the rows and columns that hold any.
    struct Picture {
        QImage image;
        QPoint offset;      // the picture's top-left from the text's origin, in device pixels
        QList<QRect> parts; // the places in `image` that hold ink (its lines)
    };
    // How a picture is made: the painter is set up in text units with the
    // text's origin at (0, 0).
    using Draw = std::function<void(QPainter&)>;

    explicit TextPictures(qsizetype budget);
    ~TextPictures();

    // The picture for `key` covering `bounds` (text units from the origin),
    // or none: the caller draws the text itself.
    //
    // In a band nothing is made or let go, and other bands look the same
    // pictures up at once: a picture found is noted as drawn in this frame
    // (what keeps it) and nothing else changes; one the main thread would
    // make now or let the text be seen for is a miss (PaintBands::missed),
    // so the frame is drawn again whole and its text as the main thread
    // draws it. None is only answered without a miss where the main thread
    // would draw the text itself too.
    const Picture* picture(const Key& key, const QRectF& bounds, const Draw& draw);
    // A frame was drawn: the pictures it did not use may make room.
    void frameDone();

    qsizetype bytes() const { return m_bytes; }
    qsizetype count() const { return m_made.size(); }
    // How many pictures were made or let go so far: each changes how its
    // text is drawn.
    quint64 changes() const { return m_changes; }

    // While one lives, pictures are only looked up: none is made, counted
    // as drawn once or let go. A part of a frame drawn again then draws its
    // text as the rest of the frame was drawn.
    class LookUpOnly {
    public:
        explicit LookUpOnly(TextPictures& pictures);
        ~LookUpOnly();
        LookUpOnly(const LookUpOnly&) = delete;
        LookUpOnly& operator=(const LookUpOnly&) = delete;

    private:
        TextPictures& m_pictures;
    };

    static TextPictures& shared();

private:
    // A stamp the bands drawing one frame write at once: relaxed, as only
    // the main thread reads it, once they are done.
    struct Stamp {
        mutable std::atomic<quint64> value;
        Stamp(quint64 v = 0)
            : value(v)
        {
            HandOvers::atomic(&value, sizeof value);
        }
        Stamp(const Stamp& other)
            : value(other.get())
        {
            HandOvers::atomic(&value, sizeof value);
        }
        ~Stamp() { HandOvers::plain(&value, sizeof value); }
        Stamp& operator=(const Stamp& other)
        {
            set(other.get());
            return *this;
        }
        quint64 get() const { return value.load(std::memory_order_relaxed); }
        void set(quint64 v) const { value.store(v, std::memory_order_relaxed); }
    };
    struct Entry {
        Picture picture;
        Stamp frame; // the last frame that drew it
        Stamp use;   // the order it was last drawn in
    };
    const Picture* inBand(const Key& key, const QRectF& bounds) const;
    static QSize sizeFor(const Key& key, const QRectF& bounds, QPoint* offset = nullptr);
    bool makeRoom(qsizetype bytes);

    qsizetype m_budget;
    qsizetype m_bytes = 0;
    quint64 m_frame = 0;
    mutable std::atomic<quint64> m_use{0};
    quint64 m_fullIn = ~quint64(0); // the frame no room was left in
    qsizetype m_oldBytes = 0;       // of the pictures drawn in neither this frame nor the last, as it began
    quint64 m_changes = 0;
    int m_lookUpOnly = 0;
    QHash<Key, Entry> m_made;
    QSet<Key> m_seen; // drawn once at their scale
};

size_t qHash(const TextPictures::Key& key, size_t seed = 0);

} // namespace corbelia
