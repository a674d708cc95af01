#pragma once

#include "interface/DialogCard.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QVariantAnimation;

namespace corbelia {

class AccentButton;
class GlassSecondaryButton;

// The card that asks what to do with unsaved edits: "Discard edits" in red,
// then "Keep editing" and "Save" (the Return key; "Saving…" while a save
// runs, still pressable), under the title and the message naming the file.
class UnsavedDialog : public DialogCard {
    Q_OBJECT
public:
    static constexpr double cardWidth = 462;

    explicit UnsavedDialog(const QString& filename, QWidget* parent = nullptr);
    void setSaving(bool saving);
    bool saving() const { return m_saving; }
    static QString message(const QString& filename);
    // Another text under the title, for edits the file's words do not fit.
    void setMessage(const QString& text);

    std::function<void()> onDiscard, onKeep, onSave;
    AccentButton* saveButton() const { return m_save; }
    GlassSecondaryButton* discardButton() const { return m_discard; }
    GlassSecondaryButton* keepButton() const { return m_keep; }
    QLabel* messageLabel() const { return m_message; }

protected:
    void keyPressEvent(QKeyEvent*) override;

private:
    GlassSecondaryButton* m_discard = nullptr;
    GlassSecondaryButton* m_keep = nullptr;
    AccentButton* m_save = nullptr;
    QLabel* m_message = nullptr;
    bool m_saving = false;
};

// Dims what lies under it (the window, or an embedded viewer) and shows a
// dialog card centred over it; a click on the dimmed ground calls `onDim`.
// The dim fades in over 0.19 s and out over 0.11 s while the card pops in
// and out; hidden, or on its way out, it lets every click through.
class DialogLayer : public QWidget {
    Q_OBJECT
public:
    explicit DialogLayer(QWidget* parent);
    // Takes the card and shows it; none hides the layer.
    void show(QWidget* card);
    void hide();
    // The card shown now; none from the moment the layer is told to hide.
    QWidget* card() const { return m_card; }
    bool shown() const { return m_card != nullptr; }
    // How far the dim has faded in, 0 to 1.
    double dim() const { return m_dim; }
    std::function<void()> onDim;

Q_SIGNALS:
    // A card came or the layer was told to hide: shown() changed.
    void shownChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Holder;
    void place();
    void fade(bool in);
    QPointer<QWidget> m_card;
    QPointer<Holder> m_holder;
    double m_dim = 0;
    QVariantAnimation* m_fade;
};

} // namespace corbelia
