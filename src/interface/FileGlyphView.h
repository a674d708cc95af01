#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace corbelia {

// A file glyph as a widget (see paintFileGlyph); hidden from accessibility
// and never takes a click: the row it sits in names the file.
class FileGlyphView : public QWidget {
    Q_OBJECT
public:
    FileGlyphView(const QString& mime, const QString& title, double size, const QColor& tint, bool isLink,
                  QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_mime, m_title;
    double m_size;
    QColor m_tint;
    bool m_isLink;
};

} // namespace corbelia
