#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace corbelia {

struct MetaPen {
    QColor color = Qt::black;
    double width = 0; // logical units; 0 is a hairline
    bool null = false;
    quint32 style = 0; // line style nibble, end caps 0x0F00, joins 0xF000, geometric bit 0x10000
};

struct MetaFont {
    double height = 12; // as in a LOGFONT: positive a cell height, negative a character height
    double escapement = 0; // degrees, counter-clockwise
    int weight = 400;
    bool italic = false;
    QString face = QStringLiteral("Arial");
};

// One device context of the player; save and restore copy it whole.
struct MetaDC {
    QTransform world;
    QPointF winOrg{0, 0};
    QSizeF winExt{1, 1};
    QPointF vpOrg{0, 0};
    QSizeF vpExt{1, 1};
    quint32 mapMode = 1;
    MetaPen pen;
    std::optional<QColor> brush = QColor(Qt::white);
    MetaFont font;
    QColor textColor = Qt::black;
    quint32 textAlign = 0;
    bool evenOdd = true;
    std::optional<QPainterPath> clip; // bitmap pixels; none is unclipped
};

struct MetaBrush {
    std::optional<QColor> color; // none is a hollow brush
};
using MetaObject = std::variant<MetaPen, MetaBrush, MetaFont>;

// Plays an EMF or a placeable WMF into a bitmap. The classic GDI records are
// played with one device context and its save stack, an object table, the
// window/viewport mapping with a world transform, one path bracket and a
// clip; other records (EMF+ comments among them) are skipped. One instance
// lives for one call of draw() on one thread; the data is never trusted:
// every field read is bounds-checked against the whole buffer in 64 bits.
class MetaCanvas {
public:
    // The picture with its longer side at the target size (kept within
    // 16...4096), transparent where nothing was painted; a null image when
    // the bytes are not a metafile or frame nothing.
    static QImage draw(const QByteArray& data, int size);

    enum class Figure { polygon, polyline, lineTo, bezier, bezierTo };
    enum class ShapeKind { rectangle, ellipse, rounded };
    enum class ArcKind { arc, arcTo, chord, pie };

    // Text helpers, shared with the record tables and open to tests.
    static QString cp1252(const QByteArray& bytes);
    static char32_t symbolCharacter(char32_t scalar);
    static QString symbolText(const QString& text);
    // A BMP file in memory around a BITMAPINFO and its bits, or a JPEG or
    // PNG carried as the bits; null when it cannot be decoded.
    static QImage bitmapImage(const QByteArray& info, const QByteArray& bits);
    static QByteArray bmpFile(const QByteArray& info, const QByteArray& bits);

private:
    explicit MetaCanvas(const QByteArray& data);
    ~MetaCanvas();
    bool makeCanvas(int size, const QRectF& frame);
    QImage playEMF(int size);
    QImage playWMF(int size);
    void emfRecord(quint32 type, qint64 at, qint64 size);
    void wmfRecord(quint16 function, qint64 at, qint64 count);

    // Fields beyond the end of the data read as 0.
    quint32 u32(qint64 at) const;
    qint32 i32(qint64 at) const;
    quint16 u16(qint64 at) const;
    qint16 i16(qint64 at) const;
    float f32(qint64 at) const;
    quint8 u8(qint64 at) const;
    QColor colorRef(qint64 at) const;
    QByteArray bytes(qint64 at, qint64 length) const; // empty when outside the data
    QRectF rectL(qint64 at) const;
    QRectF rect16(qint64 at) const;
    std::vector<QPointF> points(qint64 at, qint64 count, qint64 end, bool small) const;
    void emfPolyPoly(qint64 at, qint64 size, bool small, bool closed);

    QTransform transform() const;
    double lineScale() const;
    QPainterPath& currentPath(QPainterPath& fresh);

    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void poly(const std::vector<QPointF>& pts, Figure figure);
    void polyPoly(const std::vector<std::vector<QPointF>>& lists, bool closed);
    void shape(const QRectF& rect, double cornerWidth, double cornerHeight, ShapeKind kind);
    void arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void beginPath();
    void finishPath(bool fill, bool stroke);
    void selectClipPath(quint32 mode);
    void clipRect(const QRectF& rect, quint32 mode);
    void clipRegion(const std::vector<QRectF>& rects, quint32 mode);
    void combineClip(QPainterPath path, quint32 mode);
    void select(quint32 index);
    void addObject(const MetaObject& object);
    void save();
    void restore(qint32 count);
    void paint(const QPainterPath& path, bool fill, bool stroke);
    void applyClip(QPainter& painter) const;

    void text(const QString& string, const std::vector<double>& advances, QPointF reference);
    QString cp1252Text(qint64 at, qint64 length) const;
    QImage dibImage(qint64 record, qint64 offBmi, qint64 cbBmi, qint64 offBits, qint64 cbBits) const;
    QImage packedDIBImage(qint64 at, qint64 length) const;
    void drawImage(const QImage& image, const QRectF& rect);
    void fillRect(const QColor& color, const QRectF& rect);

    const QByteArray& m_data;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    QTransform m_device;
    double m_pixel = 1;
    MetaDC m_dc;
    std::vector<MetaDC> m_stack;
    std::map<quint32, MetaObject> m_objects;
    std::optional<QPainterPath> m_path;
    bool m_building = false;
    QPointF m_current{0, 0};
    bool m_wmf = false;
};

} // namespace corbelia
