#pragma once

#include <QLabel>

namespace corbelia {

// One line of text cut with an ellipsis at the width its layout gives it,
// whole again as soon as there is room. It asks for its whole width and
// settles for none, so a row lets it take what is left. Main thread only.
class CutLabel : public QLabel {
    Q_OBJECT
public:
    CutLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    // Whether the text shown now is cut.
    bool cut() const { return text() != m_whole; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void recut();

    QString m_whole;
    Qt::TextElideMode m_mode;
};

} // namespace corbelia
