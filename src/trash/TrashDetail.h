#pragma once

#include "library/Node.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTextEdit;
class QVBoxLayout;

namespace corbelia {

class AccentButton;
class GlassSecondaryButton;
class Library;
class PDFState;
struct TextHead;

// The card beside the trash list: a hint while nothing is selected; one
// item's name, kind and deletion day over what it holds (a folder's
// children, a preview of a file or page, a link's address); several items
// as a list. Its two buttons put the items back or ask to delete them for
// good. It reads the library and never writes it.
class TrashDetail : public QWidget {
    Q_OBJECT
public:
    TrashDetail(Library& library, QWidget* parent = nullptr);
    ~TrashDetail() override;

    // Shows these items (the chosen ones, newest deletion first).
    void show(const QList<Node>& items);
    const QList<Node>& items() const { return m_items; }
    // What the body shows now: "hint", "folder", "pdf", "picture", "text",
    // "thumbnail", "glyph", "missing", "page", "link" or "several".
    const QString& bodyKind() const { return m_bodyKind; }
    // The shown texts, top to bottom (tests and the driver read them).
    QStringList texts() const;
    // The subtitle for the header's width: long when it fits, else short.
    static QString subtitle(const QList<Node>& items, bool longForm);
    static QString deletedRange(const QList<Node>& items);
    static QString kindLabel(NodeKind kind);

    std::function<void(const QList<Node>&)> restore;
    std::function<void(const QList<Node>&)> askForever;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fitHeader();
    QWidget* preview(const Node& node);
    QWidget* textPreview(const Node& node, const QString& path);
    // A text file's head landing for the card of `generation`.
    void showHead(quint64 generation, const TextHead& head);
    QWidget* listOf(const QList<Node>& nodes, bool withKinds);
    QWidget* message(const QString& text);

    Library& m_library;
    QList<Node> m_items;
    QString m_bodyKind;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_body;
    // The text body while the card shows a text file.
    QPointer<QTextEdit> m_text;
    QPointer<QLabel> m_subtitle;
    QPointer<GlassSecondaryButton> m_forever;
    std::unique_ptr<PDFState> m_pdfState;
    // Bumped on every new selection: a preview load that finishes after the
    // selection moved on is dropped.
    quint64 m_generation = 0;
};

} // namespace corbelia
