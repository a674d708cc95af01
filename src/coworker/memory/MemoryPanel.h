#pragma once

#include <QPointF>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;

namespace corbelia {

class ExactColumn;
class HeaderStatus;
class MemoryEditor;
class MemoryEmptyNote;
class MemoryRow;

// What the coworker remembers, in place of the conversation: a header with
// a back button, "Memory", the number of notes (or that a fold runs) and an
// add button, then the entries grouped by kind, the one being edited as
// its editor. It follows the shared memory's entries, highlight, editing
// and key scrolling; the memory's key handler does the keys.
class MemoryPanel : public QWidget {
    Q_OBJECT
public:
    // `maxHeight` bounds the list below the header; `inGlass` draws the
    // panel's own glass (the coworker panel draws its own around it).
    MemoryPanel(double maxHeight, bool inGlass, QWidget* parent = nullptr);
    ~MemoryPanel() override;
    void setMaxHeight(double height);
    MemoryEditor* editor() const { return m_editor; }
    QList<MemoryRow*> rows() const;
    QString statusText() const;
    HeaderStatus* status() const { return m_status; }
    QSize sizeHint() const override;
    // Gives the keyboard to its first control, as it opens.
    void focusFirst();

    static constexpr double headerHeight = 63.8;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    void refreshStatus(bool fade);
    void fitHeight();
    void scrollToHighlight();
    void focusLitRow();

    double m_maxHeight;
    bool m_inGlass;
    QWidget* m_back = nullptr;
    HeaderStatus* m_status = nullptr;
    MemoryEmptyNote* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    ExactColumn* m_groups = nullptr;
    MemoryEditor* m_editor = nullptr;
    QList<MemoryRow*> m_rows;
    std::shared_ptr<std::optional<QPointF>> m_pointer = std::make_shared<std::optional<QPointF>>();
    bool m_rebuilding = false;
    bool m_again = false;
};

} // namespace corbelia
