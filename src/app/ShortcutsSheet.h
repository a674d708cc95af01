#pragma once

#include "app/ShortcutKeys.h"

#include <QColor>
#include <QWidget>
#include <optional>
#include <variant>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QKeyEvent;
class QPixmap;

namespace corbelia {

class ChangeableKeys;
class EventMonitor;

// The full-window sheet that lists the keyboard shortcuts in two columns
// and lets the user change the seven rebindable ones: a click on a row's
// keys records the next combination, refusals are explained under the
// columns, and the defaults can be put back.
class ShortcutsSheet : public QWidget {
    Q_OBJECT
public:
    struct Key {
        enum class Kind { key, pointer };
        Kind kind = Kind::key;
        QString text;
    };
    struct Keys {
        std::variant<std::vector<Key>, ShortcutKeys::Command> value;
    };
    struct Shortcut {
        QString does;
        Keys keys;
        std::optional<QString> note;
    };
    struct Group {
        QString title;
        std::vector<Shortcut> items;
    };

    explicit ShortcutsSheet(QWidget* parent);
    ~ShortcutsSheet() override;

    static std::vector<Group> leftColumn();
    static std::vector<Group> rightColumn();

    void startRecording(ShortcutKeys::Command command);
    void stopRecording();
    void restoreDefaults();
    // The recorder's handler; true swallows the event.
    bool handleRecordingKey(const QKeyEvent* event);
    void showProblem(const QString& message);

    const std::optional<QString>& problem() const { return m_problem; }
    QString statusText() const;
    double columnWidth() const;
    static double columnWidth(double sheetWidth);
    QWidget* closeButton() const { return m_close; }
    // Gives the keyboard to the first shortcut's keys, as the sheet opens.
    void focusFirst();
    // What lies under the sheet, from its top left; the fades at the scroll
    // view's top and bottom edges are drawn from it.
    void setBackdrop(const QPixmap& backdrop);
    static constexpr int fadeHeight = 44;
    // The white the sheet lays over the window.
    static QColor sheetTint();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    class EdgeFades;
    QWidget* makeColumn(const std::vector<Group>& groups);
    void recordingChanged();
    void refresh();
    void installRecorder();
    void removeRecorder();

    std::optional<QString> m_problem;
    EventMonitor* m_monitor = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_status = nullptr; // the rolling status line
    QPushButton* m_restore = nullptr;
    QWidget* m_close = nullptr;
    EdgeFades* m_fades = nullptr;
    std::vector<ChangeableKeys*> m_buttons;
};

} // namespace corbelia
