#pragma once

#include "library/Node.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace corbelia {

class CanvasModel;
class GlassButton;

// The title field over a card while the model's `renaming` names it. It
// starts from the title, selects a file's base name, saves once (Return,
// a line feed, losing the keyboard or going away) through the library or
// the fans store, and gives up on Escape. The screen places it over the
// face's title rectangle at the camera's scale.
class RenameField : public QLineEdit {
    Q_OBJECT
public:
    RenameField(CanvasModel& model, const QString& key, const QString& initial, QWidget* parent = nullptr);
    ~RenameField() override;
    const QString& key() const { return m_key; }
    bool finished() const { return m_finished; }
    // Saves the text unless it was saved or given up already.
    void finish();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void save(const QString& text);
    void selectBaseName();

    CanvasModel& m_model;
    QPointer<CanvasModel> m_alive;
    QString m_key;
    bool m_finished = false;
    bool m_selectedOnce = false; // the title was selected when the field first took the keyboard
};

} // namespace corbelia
