#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace corbelia {

class ShortcutsSheet;

// Shows the keyboard-shortcuts sheet over the whole window while the sheets
// hub says it is up, fading it in and out.
class ShortcutsLayer : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsLayer(QWidget* parent);
    ShortcutsSheet* sheet() const { return m_sheet; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    ShortcutsSheet* m_sheet = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_shown = false;
};

} // namespace corbelia
