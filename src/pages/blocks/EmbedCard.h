#pragma once

#include "library/Node.h"
#include "pages/blocks/EmbedBar.h"

#include <QColor>
#include <QFuture>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QScrollArea;

namespace corbelia {

class Library;
class PageEditorStore;
class PageEditorView;
struct PagePrepared;

// An embed block: another library item inside a page as a rounded card with
// a header (the item's icon, its title, Open and Open beside) and the item
// below it: a page that can be read and edited in place, a website's
// picture, or the file viewer's embedded form; a card for an item that is
// gone or in the Trash says so. Its height comes from the block's estimate
// or, for pages, from what the embedded page reports. Follows the library:
// renames, the Trash and restores redraw it. Without its library (none
// given, or gone) the card shows the item as no longer there. Main thread
// only.
class EmbedCard : public QWidget {
    Q_OBJECT
public:
    struct Palette {
        QColor text, secondary, ground, line;
    };
    class PageBody;

    EmbedCard(QJsonObject attrs, double width, bool glass, bool selected, bool headerOnly,
              std::function<void(const Node&, bool beside)> follow, std::function<void(double)> onHeight,
              Library* library, QWidget* parent = nullptr);
    ~EmbedCard() override;
    // New values from the block; the card keeps its state (and its page).
    void set(double width, bool glass, bool selected, bool headerOnly);

    static Palette palette(bool glass);
    QString id() const;
    QString kind() const;
    std::optional<Node> itemNode() const;
    QString label() const;
    double cardHeight() const;
    void noteMeasured(double height, const Node& node);
    std::optional<double> measured() const { return m_measured; }
    bool selected() const { return m_selected; }
    bool headerOnly() const { return m_headerOnly; }
    // The text of the body's message, when it shows one.
    QString message() const;
    QList<QAbstractButton*> openButtons() const;

    // The veil of an embedded file viewer by the file's kind.
    static QColor fileVeilColour(const Library& library, const Node& node);
    // The file viewer's embedded form, for an item of the card's library;
    // set by the file viewer. Without it a file shows its glyph and name
    // under the bar.
    static std::function<QWidget*(Library&, const Node&, const EmbedBarStyle&, QWidget* parent)>& fileViewer();
    // Where embedded pages are read and written; the pages table of the
    // card's library unless a test put its own.
    static std::function<std::unique_ptr<PageEditorStore>(Library& library)>& pageStore();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    enum class Mode { header, file, standard };
    Mode mode() const;
    void rebuild();
    void layoutChildren();
    void reportHeight();
    QWidget* makeBody(const std::optional<Node>& node);
    QWidget* makeControls(const Node& node, QWidget* parent);
    QList<QWidget*> openButtons(const Node& node, QWidget* parent);

    QJsonObject m_attrs;
    double m_width;
    bool m_glass;
    bool m_selected;
    bool m_headerOnly;
    std::function<void(const Node&, bool)> m_follow;
    std::function<void(double)> m_onHeight;
    QPointer<Library> m_library;
    std::optional<double> m_measured;
    std::optional<double> m_reported;
    QString m_built; // what the children show, to rebuild only on a change
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_veil;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_overlay;
    QPointer<PageBody> m_pageBody;
};

// An embedded page: loaded ahead of display, then shown in a page editor
// set up for embedding, which fades in once it has measured its text. It
// tells the card its height (text height plus 96.8); a page taller than the
// card scrolls inside it, with a fade at the bottom while more lies below.
class EmbedCard::PageBody : public QWidget {
    Q_OBJECT
public:
    PageBody(Library& library, QString id, double width, bool scrolls, std::function<void(double)> onMeasure,
             QWidget* parent = nullptr);
    ~PageBody() override;
    void set(double width, bool scrolls);

    const QString& id() const { return m_id; }
    bool ready() const { return m_ready; }
    double height() const { return m_height; }
    bool moreBelow() const { return m_moreBelow; }
    bool scrolls() const { return m_scrolls; }
    PageEditorView* editor() const { return m_editor.get(); }
    QScrollArea* scroller() const { return m_scroll; }
    // Reads a page ahead of display; the page loader unless a test put its own.
    static std::function<QFuture<std::optional<PagePrepared>>(Library& library, const QString& id)>& loader();
    // The height reported for an editor height: none for 0 or less.
    static std::optional<double> reported(double editorHeight);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void load();
    void present(std::optional<PagePrepared> prepared);
    void editorHeight(double height);
    void layoutEditor();
    void updateMoreBelow();

    Library& m_library;
    QString m_id;
    double m_width;
    bool m_scrolls;
    std::function<void(double)> m_onMeasure;
    bool m_ready = false;
    double m_height = 0;
    bool m_moreBelow = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_fade = nullptr;
    std::unique_ptr<PageEditorView> m_editor;
};

} // namespace corbelia
