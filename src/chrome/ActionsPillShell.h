#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>

namespace corbelia {

class GlassIconButton;
class GlassPill;
class UpdateChip;

// The actions pill at the trailing end of a screen's top row, the same on
// every screen: the update chip while an update is ready, then, 8.8 after
// it and centred with it, a glass pill of Search, the references button
// when the application provides one, and, only when the screen gives a menu
// action, an ellipsis button labelled `menuLabel` that calls it with the
// glass pill's window frame. Main thread.
class ActionsPillShell : public QWidget {
    Q_OBJECT
public:
    using Menu = std::function<void(const QRectF& anchor)>;
    explicit ActionsPillShell(QString menuLabel = QStringLiteral("More"), Menu menu = {}, QWidget* parent = nullptr);

    GlassPill& pill() const { return *m_pill; }
    UpdateChip& updateChip() const { return *m_chip; }
    // The ellipsis button, or none without a menu action.
    GlassIconButton* menuButton() const { return m_menu; }
    // The glass pill's frame in window coordinates, where its menu opens.
    QRectF frameInWindow() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The chip came or went: the pill's width changed.
    void sizeChanged();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    UpdateChip* m_chip;
    GlassPill* m_pill;
    GlassIconButton* m_menu = nullptr;
};

} // namespace corbelia
