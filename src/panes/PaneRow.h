#pragma once

#include "library/Node.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <functional>

class QLabel;

namespace corbelia {

class Library;

// The symbol that tells an item's kind in the pane views' lists.
QString kindSymbol(NodeKind kind);
// A one-line text in the Inter face, in a colour.
QLabel* paneText(const QString& text, double size, int weight, const QColor& color, QWidget* parent);

// The square icon button of the pane views, with its tooltip below it.
class PaneIconButton : public QAbstractButton {
    Q_OBJECT
public:
    PaneIconButton(QString symbol, const QString& label, double size, QColor tint, std::function<void()> action,
                   QWidget* parent = nullptr);
    bool hovered() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString m_symbol;
    double m_size;
    QColor m_tint;
    bool m_hover = false;
};

// The title field of a row being renamed: Return or a focus loss commits
// (trimmed; blank or unchanged writes nothing) to the library given, Escape
// cancels; it ends once.
class PaneRename : public QLineEdit {
    Q_OBJECT
public:
    PaneRename(Library& library, Node node, std::function<void()> done, QWidget* parent = nullptr);
    void finish(bool commit);
    void cancel();
    bool ended() const { return m_ended; }

protected:
    void keyPressEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    Library& m_library;
    Node m_node;
    std::function<void()> m_done;
    bool m_ended = false;
};

// One item of a pane's folder list: kind icon, title and a line with the
// kind word and how long ago it changed; the open-beside button at its end.
// Hover, pick and renaming are the list's; the item is the given library's.
class PaneRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double rowHeight = 48.4;

    struct Options {
        Node node;
        bool picked = false;
        bool renaming = false;
        std::function<void(bool hovered)> hover;
        std::function<void()> renamed;
        std::function<void(bool beside)> open;
    };
    PaneRow(Library& library, Options options, QWidget* parent = nullptr);

    const Node& node() const { return m_options.node; }
    void setHovered(bool hovered);
    bool hovered() const { return m_hovered; }
    PaneRename* renameField() const { return m_rename; }

    // "Folder", "Page", "Link", or a file's word by its type ("PDF",
    // "Spreadsheet", "Image", ..., "File").
    static QString kindWord(const Node& node);
    // The kind word, then " · " and the time since the change when known.
    static QString kindLine(const Node& node, const Date& now);
    static QString shownTitle(const Node& node);
    // Opens beside on an Option-click, here on any other single click.
    static bool opensBeside(Qt::KeyboardModifiers modifiers);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Library& m_library;
    Options m_options;
    bool m_hovered = false;
    bool m_pressed = false;
    PaneIconButton* m_beside;
    PaneRename* m_rename = nullptr;
};

} // namespace corbelia
