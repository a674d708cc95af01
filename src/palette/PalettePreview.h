#pragma once

#include "library/Node.h"

#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class QTimer;

namespace corbelia {

class PageDocumentHandle;
class PageEditorView;

// What the faces read of a file before they draw it: the head of a text
// file (its first 18 lines of the first 4096 bytes, each at most 120
// characters, tabs as two spaces, carriage returns gone) and the part of a
// Markdown file they lay out (its first 8192 bytes, cut at the last line
// break when the file goes on, without a character cut in two). Any thread.
namespace PreviewHeads {
QString text(const QString& path);
// None for a file that cannot be read.
std::optional<QString> markdown(const QString& path);
} // namespace PreviewHeads

// The face of a search hit inside a PDF: the passage with the query marked
// above a picture of its page, drawn off the main thread and kept for the
// last 24 pages shown. Main thread, but for the drawing.
class PassageFace : public QWidget {
    Q_OBJECT
public:
    PassageFace(Node node, int page, std::optional<QString> snippet, QString query, QWidget* parent = nullptr);
    // A page of a PDF drawn `width` pixels wide on white, the page number
    // clamped into the document; none when it cannot be drawn. Any thread.
    static std::optional<QImage> render(const QString& path, int page, double width);
    static QString cacheKey(const QString& id, int page) { return id + u'#' + QString::number(page); }
    // The query marked in the passage.
    void setQuery(const QString& query);
    const std::optional<QImage>& image() const { return m_image; }
    double snippetHeight() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void load();

    Node m_node;
    int m_page;
    std::optional<QString> m_snippet;
    QString m_query;
    std::optional<QImage> m_image;
    double m_alpha = 1;
};

// The face of a page: its own text in a read-only editor drawn at 0.58 of
// its size, cut down around the passage that holds the query and scrolled
// so that the passage sits a little below the top. Main thread.
class PageBodyPreview : public QWidget {
    Q_OBJECT
public:
    PageBodyPreview(Node node, QString query, QWidget* parent = nullptr);
    ~PageBodyPreview() override;
    void setQuery(const QString& query);
    bool empty() const { return m_empty; }
    bool shown() const { return m_editor != nullptr && m_height > 0; }
    double offset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void load();
    void findPassage();
    double layoutWidth() const;

    Node m_node;
    QString m_query;
    std::optional<QString> m_around;
    std::optional<QString> m_cutFor;
    QString m_json;
    bool m_empty = false;
    double m_height = 0;
    double m_offset = 0;
    double m_alpha = 0;
    QWidget* m_host = nullptr;
    std::shared_ptr<PageDocumentHandle> m_handle;
    std::unique_ptr<PageEditorView> m_editor;
    QTimer* m_delay = nullptr;
    int m_turn = 0;
};

// The preview card of the palette's selected result: icon, marked title,
// kind and facts, the open buttons, and a face of the item's content (a
// page's body at the passage, a PDF page, a markdown, text or other file,
// a folder's first children, a website's picture). Main thread.
class PalettePreview : public QWidget {
    Q_OBJECT
public:
    PalettePreview(Node node, QString query, std::optional<int> page, std::optional<QString> snippet,
                   QWidget* parent = nullptr);
    void setQuery(const QString& query);
    QString kindLabel() const;
    // The facts grid: label and value per row.
    QList<std::pair<QString, QString>> facts() const;
    QWidget* face() const { return m_face; }
    static QString fileKindWord(const QString& mime, const QString& title);
    // The part of the card every paint covers with opaque white, in its own
    // coordinates: all of it but the bands of its rounded corners.
    QRect opaqueRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    double headerHeight() const;

    Node m_node;
    QString m_query;
    std::optional<int> m_page;
    std::optional<QString> m_snippet;
    QString m_faceName;
    QWidget* m_face = nullptr;
    double m_faceLeast = 0;
    double m_faceSide = 0;
    QWidget* m_actions = nullptr;
};

} // namespace corbelia
