#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace corbelia {

class PDFFind;

// The white capsule the find bars of the viewers are drawn on.
void paintFindBarGround(QWidget* bar);

// The find bar of a shown PDF: the phrase, where the current match stands
// ("3 of 12", "No text" for a PDF without text), previous, next and Done.
// It holds no state of its own: everything comes from its PDFFind.
class PDFFindBar : public QWidget {
    Q_OBJECT
public:
    explicit PDFFindBar(PDFFind& find, QWidget* parent = nullptr);
    QString countText() const;
    QLineEdit* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void sync();
    QPointer<PDFFind> m_find;
    QLineEdit* m_field;
    QLabel* m_count;
    int m_focusTurn = 0;
};

} // namespace corbelia
