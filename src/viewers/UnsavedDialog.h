#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace corbelia {

// The card that asks what to do with unsaved edits: "Save" (the default
// key), "Discard edits" and "Keep editing".
class UnsavedDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardWidth = 462;

    UnsavedDialog(const QString& filename, QWidget* parent = nullptr);
    void setSaving(bool saving);
    static QString message(const QString& filename);

    std::function<void()> onDiscard, onKeep, onSave;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* keepButton() const { return m_keep; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QPushButton* m_discard = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_save = nullptr;
};

// Dims what lies under it and shows a dialog card centred over it; a click
// on the dimmed ground calls `onDim`. Hidden, it lets every click through.
class DialogLayer : public QWidget {
    Q_OBJECT
public:
    explicit DialogLayer(QWidget* parent);
    // Takes the card; none hides the layer.
    void show(QWidget* card);
    void hide();
    QWidget* card() const { return m_card; }
    std::function<void()> onDim;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* m_card = nullptr;
};

} // namespace corbelia
