#pragma once

#include "library/Block.h"
#include "media/DiskImage.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace corbelia {

class Library;

// A deleted file's picture, or the thumbnail standing for a file, drawn
// through the picture store: fitted and centred in what its padding leaves,
// asked for at no more than 1408 pixels. A thumbnail is clipped to a
// rounded rectangle of radius 11 over a soft shadow. Nothing is drawn until
// the store has the picture. Main thread.
class TrashPicture : public QWidget {
    Q_OBJECT
public:
    TrashPicture(const QString& path, double padding, bool framed, QWidget* parent = nullptr);
    const QString& path() const { return m_path; }
    // Where the picture goes in the widget, once its size is known.
    std::optional<QRectF> pictureRect() const;
    // Whether the last paint drew the picture (rather than nothing yet).
    bool drawn() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_path;
    double m_padding;
    bool m_framed;
    bool m_drawn = false;
    DiskImage m_image;
};

// What a deleted page holds: its excerpt lines in a white scrolling column,
// headings larger, pictures where the page has them (a "Picture" chip until
// they come, or where one cannot be made), an "Embedded item" chip for an
// embed without text, and a fade over the bottom edge when the excerpt is
// full. Nothing shows until the lines come; then an empty page says so.
// It reads the library and never writes it. Main thread.
class TrashPageBody : public QWidget {
    Q_OBJECT
public:
    TrashPageBody(Library& library, const QString& pageID, QWidget* parent = nullptr);

    // The excerpt lines, once loaded, and the page's pictures, once loaded.
    const std::optional<QList<ExcerptLine>>& lines() const { return m_lines; }
    const QList<std::optional<QImage>>& pictures() const { return m_pictures; }
    // Each shown row, top to bottom: its text, "[picture]" for a picture
    // drawn, or the chip's label.
    QStringList rows() const;

    // Excerpts hold at most this many lines; a full one fades out.
    static constexpr int fullExcerpt = 14;
    // Inter size and weight of a line of this kind.
    static double lineSize(Block block);
    static int lineWeight(Block block);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QWidget* m_fade;
    std::optional<QList<ExcerptLine>> m_lines;
    QList<std::optional<QImage>> m_pictures;
};

} // namespace corbelia
