#pragma once

#include "library/Node.h"
#include "pages/PageEditorView.h"
#include "pages/PageTextView.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;

namespace corbelia {

// The scrolling column of one page: its title field and its page editor,
// which loads the stored page and saves edits a moment after they stop. A
// veil of `veil` fades in over the top `veilHeight` points, where a header
// floats over the column.
class PageColumn : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Node node;
        bool focusTitleIfEmpty = false;
        double findTop = 13.2;
        QColor veil = Qt::white;
        double veilHeight = 22;
        std::function<void()> onReady;
    };
    explicit PageColumn(Options options, QWidget* parent = nullptr);
    ~PageColumn() override;

    const Options& options() const { return m_options; }
    QLineEdit* titleField() const { return m_title; }
    PageTextView* editor() const { return m_editor; }
    // Writes a changed title (trimmed; an empty or unchanged one is never
    // written).
    void commitTitle();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    class Veil;
    Options m_options;
    QLineEdit* m_title;
    PageTextView* m_editor;
    Veil* m_veil;
    std::unique_ptr<PageEditorView> m_host;
};

} // namespace corbelia
