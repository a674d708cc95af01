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

// The shown folder's title as the last crumb: a click opens a field in the
// same capsule; Return or a click elsewhere saves, Escape gives up.
class CrumbTitle : public QWidget {
    Q_OBJECT
public:
    CrumbTitle(CanvasModel& model, const Node& node, double inset, double height, QWidget* parent = nullptr);
    bool editing() const { return m_field != nullptr; }
    QLineEdit* field() const { return m_field; }
    void startEditing();
    void commit();
    void cancel();
    // The folder shown changed: an open edit is saved to the folder it began on.
    void setNode(const Node& node);
    QString shownTitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString currentTitle() const;
    void closeField();

    CanvasModel& m_model;
    Node m_node;
    double m_inset;
    double m_height;
    GlassButton* m_button = nullptr;
    QPointer<QLineEdit> m_field;
    std::optional<QString> m_editingID;
};

} // namespace corbelia
