#pragma once

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace corbelia {

// A tall website picture drawn as its tiles stacked top to bottom at the
// width it is given, with every slot's edge on a device pixel; until the
// tiles are cut, a small preview of the top shows over the first rows.
// Rounded to `radius` with a hairline border, as the link screen shows it.
class TallImage : public QWidget {
    Q_OBJECT
public:
    TallImage(const QString& file, QSizeF pixels, std::optional<QImage> preview, QList<QImage> tiles,
              QWidget* parent = nullptr);

    // The slot edges y0 … yn for a picture `pixels` drawn `width` wide.
    static std::vector<double> offsets(double width, QSizeF pixels, double scale);
    // The drawn height at `width`.
    double heightFor(double width) const;
    bool hasTiles() const { return !m_tiles.isEmpty(); }
    bool showsPreview() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_file;
    QSizeF m_pixels;
    std::optional<QImage> m_preview;
    QList<QImage> m_tiles;
    bool m_asked = false;
};

} // namespace corbelia
