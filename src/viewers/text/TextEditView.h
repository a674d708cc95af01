#pragma once

#include "library/Node.h"
#include "viewers/FileEdit.h"
#include "viewers/text/TextFind.h"
#include "viewers/text/TextShape.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <variant>

namespace corbelia {

class CodeTextView;
class FileEdit;
class Library;
class TextSizeFoot;
class ToolIcon;

// One line of text cut at its tail, whose whole text shows as a tooltip
// only while it is really cut.
class CutText : public QLabel {
    Q_OBJECT
public:
    explicit CutText(const QString& text, QWidget* parent = nullptr);
    bool isCut() const;
    // As wide as the whole text, and able to shrink to nothing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString m_full;
};

// The bars' text face: Inter at 13.2 points.
QFont barFont();

// The link-style button of notices.
class NoteLink : public QPushButton {
    Q_OBJECT
public:
    NoteLink(const QString& title, QWidget* parent = nullptr);
    // As wide as its title.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The edit mode of the file viewer for text and code files (and Markdown
// source): loads the file off the main thread in its own form, offers or
// restores a draft, hosts the code view with a status bar, writes drafts
// while the user types, and installs its save, discard and dirty functions in
// the viewer's edit session, which alone writes the file.
class TextEditView : public QWidget {
    Q_OBJECT
public:
    // One loaded file.
    struct Model {
        QString nodeID;
        TextShape shape;
        double base = 0;
        QString saved;
        // The file's text exactly as on disk (`saved` shows it with "\n"
        // breaks): a save writes the edit into it and changes nothing else.
        QString found;
        QString initial;
        bool keepsStaleDraft = false;
        std::optional<FileEdit::Spot> start;
        bool takesKeys = true;
        std::optional<int> caret;
        QPointer<CodeTextView> view;
        std::unique_ptr<QTimer> pendingDraft;
        // The library holding the file, where its drafts are kept.
        QPointer<Library> library;

        Model(QString nodeID, TextShape shape, double base, QString saved, QString initial);
        QString currentText() const;
        // The bytes of the file with `text` written into it, and the file's
        // text once they are.
        std::pair<QByteArray, QString> bytesFor(const QString& text) const;
        bool isDirty() const;
        std::optional<FileEdit::Spot> topSpot() const;
        void scheduleDraft();
        void writeDraft();
    };
    struct Stale {
        QString text;
    };
    struct Restored {};
    using Recovered = std::variant<Stale, Restored>;

    // The file is an item of `library`, which outlives the view.
    TextEditView(Library& library, const Node& node, const QString& url, FileEdit* edit, QWidget* parent = nullptr);
    ~TextEditView() override;

    static constexpr double statusHeight = 44;
    static constexpr double labelWidth = 462.00000000000006;

    // The state the view shows: loading, failed or editing.
    bool loaded() const { return bool(m_model) || m_failure; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::shared_ptr<Model>& model() const { return m_model; }
    CodeTextView* editor() const { return m_editor; }
    TextSizeFoot* sizeFoot() const { return m_sizeFoot; }
    const std::optional<Recovered>& recovered() const { return m_recovered; }
    QString caretText() const;
    QString linesText() const;
    bool showsShapeLabel() const;
    QString noticeText() const;

    void restoreStale();
    void discardRecovered();
    // The viewer's ground the editor lies on (white until told).
    void setGround(const QColor& ground);
    // The editor's own find: matches in the text being edited, the current
    // one selected.
    TextFind& finder() { return m_find; }
    TextFindBar* findBar() const { return m_findBar; }
    int findMarks() const;
    static std::optional<QString> restorableText(const std::optional<FileDraft>& draft, bool isMarkdown,
                                                 const QString& current);
    static void replaceAllText(const QString& text, CodeTextView* view);

Q_SIGNALS:
    void loadedChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    struct Read;
    void load();
    void loadedFile(const Read& read);
    void buildEditor();
    void buildStatus();
    void updateStatus();
    void layoutParts();
    void editorChanged(bool edited);
    void buildFind();
    void syncFindBar();
    void markFound();

    Library& m_library;
    Node m_node;
    QString m_url;
    QPointer<FileEdit> m_edit;
    std::shared_ptr<Model> m_model;
    std::optional<QString> m_failure;
    std::optional<Recovered> m_recovered;
    int m_line = 1, m_column = 1, m_lineCount = 1;
    CodeTextView* m_editor = nullptr;
    QColor m_ground = Qt::white;
    TextSizeFoot* m_sizeFoot = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_status = nullptr;
    ToolIcon* m_wrap = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_caret = nullptr;
    QLabel* m_shape = nullptr;
    QLabel* m_lines = nullptr;
    QTimer m_recolour;
    TextFind m_find;
    TextFindBar* m_findBar = nullptr;
    std::vector<std::pair<int, int>> m_found; // (position, length) in the text
    std::optional<int> m_currentFound;
};

} // namespace corbelia
