#pragma once

#include <QList>
#include <QRectF>
#include <QWidget>

namespace corbelia {

// The keyboard's way to a web link inside an answer's text: a Tab stop
// over the link's first words, heard as a link by its words with its
// address, opened by Return or Enter as a click opens it. The text under it
// keeps the pointer (clicks, selection) and draws the ring around every
// piece of the link while this holds the keyboard.
class LinkStop : public QWidget {
    Q_OBJECT
public:
    LinkStop(const QString& words, const QString& target, QWidget* text);
    const QString& target() const { return m_target; }
    // Where the link's words stand in the text, line by line; the stop
    // stands over the first.
    void place(const QList<QRectF>& pieces);
    const QList<QRectF>& pieces() const { return m_pieces; }

protected:
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void open() const;
    QString m_target;
    QList<QRectF> m_pieces;
};

} // namespace corbelia
