#pragma once

#include "pages/document/PageSettings.h"
#include "panes/Panes.h"

#include <QPointer>
#include <QWidget>

namespace corbelia {

class FileEdit;
class FileSketch;
class Library;

// One pane as the split layout draws it: a white card with a header (back
// button, title or switcher, and the pill of controls) and a body that shows
// the pane's item in the view of its kind. It records its frame in the pane
// model. A file pane has an edit session of its own, which the model asks
// about unsaved edits before the pane closes. The pane's item is the given
// library's, which outlives the card.
class PaneCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double radius = 17.6;

    PaneCard(Library& library, const Panes::Pane& pane, QWidget* parent = nullptr);
    ~PaneCard() override;

    // Takes the pane and the layout pass that shows it.
    void setPass(const Panes::Pane& pane, const QStringList& visible, const QHash<QString, double>& widths);
    const Panes::Pane& pane() const { return m_pane; }
    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    bool leftmost() const;
    bool switcher() const;
    // A file pane's viewer shows a title of the pane's: the switcher, or
    // the title beside the back button.
    bool titled() const;
    // The room a file pane's viewer keeps at its header's leading edge.
    double viewerInset() const;
    // The room the header keeps before its title: the window's own controls
    // lie over the leftmost card.
    double headerLeading() const;
    // The page's recorded settings, for a page pane with an item.
    std::optional<PageSettings> pageSettings() const;
    // A page without a known cover lays its header over the page.
    bool floating() const;
    // The control pill in window coordinates: where the menus open.
    QRectF pillFrame() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;

private:
    // How far the window's controls reach past where the buttons alone end.
    double beyondWindowButtons() const;
    void rebuildHeader();
    void rebuildBody();
    void place();
    void recordFrame();
    void openSizeMenu();
    // The expand (or back to split) and close buttons, as the pill shows them.
    QList<QWidget*> sizeAndClose(QWidget* parent) const;
    // What a file pane gives its viewer instead of a header: its controls,
    // its title (with a back stack, or as the switcher) and the room to keep.
    void handOverToViewer();

    Library& m_library;
    Panes::Pane m_pane;
    QStringList m_visible;
    QHash<QString, double> m_widths;
    QString m_headerKey;
    QString m_bodyKey;
    QWidget* m_header = nullptr;
    QWidget* m_pill = nullptr;
    QWidget* m_body = nullptr;
    QPointer<FileEdit> m_edit;
    QPointer<FileSketch> m_sketch;
    bool m_floating = false;
};

} // namespace corbelia
