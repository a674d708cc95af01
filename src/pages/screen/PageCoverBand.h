#pragma once

#include "library/Node.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace corbelia {

class GlassPill;

// Draws a linear gradient at an angle in CSS degrees over a rectangle.
void paintCSSGradient(QPainter& painter, const QRectF& rect, const QColor& from, const QColor& to, double degrees);

// The wide band of a tone or an uploaded picture across the top of a page.
// On an editable page, hovering shows "Change cover", which opens the cover
// picker, and "Remove", which drops the cover with an Undo toast.
class PageCoverBand : public QWidget {
    Q_OBJECT
public:
    // `setCover` changes the page's cover; `remove` drops it and offers
    // the way back.
    struct Actions {
        std::function<void(const QString&)> setCover;
        std::function<void()> remove;
        std::function<QString()> coversFolder;
    };
    PageCoverBand(Node node, Actions actions, QWidget* parent = nullptr);

    void setCover(const QString& cover);
    void setEditable(bool editable);
    QString menuID() const { return QStringLiteral("cover:") + m_node.id; }
    bool toolsShown() const;
    GlassPill* tools() const { return m_tools; }

    void changeCover();
    void removeCover();
    // Puts "Change cover" and "Remove" in the Tab order just before `next`.
    void takeTabPlaceBefore(QWidget* next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void refreshTools();
    Node m_node;
    Actions m_actions;
    QString m_cover;
    bool m_editable = true;
    bool m_hover = false;
    GlassPill* m_tools;
    QWidget* m_change;
    QWidget* m_remove;
    QGraphicsOpacityEffect* m_toolsFade;
    QPointer<QPropertyAnimation> m_toolsFading;
};

// The content of the cover menu: the six tones in a grid of three columns
// and "Upload a picture", each a button of its own that Tab, the arrow keys,
// Space and Return reach and press. `pick` gets the chosen cover value.
class CoverPicker : public QWidget {
    Q_OBJECT
public:
    CoverPicker(std::function<void(const QString&)> pick, std::function<QString()> coversFolder,
                QWidget* parent = nullptr);
    // Stores the picture and picks it, or shows the failure toast.
    void upload(const QString& path);
    QSize sizeHint() const override;
    // The seven buttons in reading order: the tones, then the upload.
    QList<QAbstractButton*> choices() const;
    // Opened from the keyboard: the first swatch takes it once shown.
    void takeKeysWhenShown();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Choice;
    friend class Choice;
    QRectF swatchRect(int index) const;
    QRectF uploadRect() const;
    void choose(int index);
    // Moves the keyboard by an arrow key from the choice at `from`.
    void step(int from, int key);
    std::function<void(const QString&)> m_pick;
    std::function<QString()> m_folder;
    QList<Choice*> m_choices;
    std::optional<int> m_hovered;
    bool m_takeKeys = false;
};

} // namespace corbelia
