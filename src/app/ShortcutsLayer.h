#pragma once

#include <QWidget>

class QPixmap;
class QVariantAnimation;

namespace corbelia {

class FadeCover;

class ShortcutsSheet;

// Shows the keyboard-shortcuts sheet over the whole window while the sheets
// hub says it is up, fading it in and out. The fade is drawn from pictures
// of the window and the sheet on a cover above the live sheet, so that the
// sheet itself is an ordinary widget from the first frame (a graphics effect
// on it kept it off the screen until the next resize).
class ShortcutsLayer : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsLayer(QWidget* parent);
    ShortcutsSheet* sheet() const { return m_sheet; }
    // Whether a fade is being drawn (tests).
    bool fading() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    // The window under the layer: the parent and the siblings below it.
    QPixmap under() const;
    ShortcutsSheet* m_sheet = nullptr;
    FadeCover* m_cover = nullptr;
    QVariantAnimation* m_animation = nullptr;
    bool m_shown = false;
};

} // namespace corbelia
