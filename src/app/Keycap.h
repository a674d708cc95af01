#pragma once

#include <QWidget>

namespace corbelia {

// One key cap of the shortcuts sheet: the key's text on a small white key
// with a lower lip.
class Keycap : public QWidget {
    Q_OBJECT
public:
    Keycap(const QString& text, QWidget* parent);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    static QSizeF size(const QString& text);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
};

} // namespace corbelia
