#pragma once

#include "viewers/documents/DocFlow.h"
#include "viewers/FileEdit.h"
#include "viewers/text/Highlight.h"
#include "viewers/text/TextFind.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <variant>

class QLabel;
class QPushButton;

namespace corbelia {

class CodeTextView;
class MarkdownRows;
class TextSizeFoot;
class HTMLPage;
class NoteLink;
class ToolButton;
class ToolIcon;

// The read-only presentation of a text-like file: at most 256 KB of it,
// decoded leniently, shown as coloured source one 200-line page at a time
// with a pager, under a bar with the wrap switch, copying, a note when the
// file was cut, and the line count. It hands its reading place to the editor
// through the edit session and opens where the editor left off.
class TextFileView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString url;
        QString filename;
        QString mime;
        bool markdown = false;
        QString nodeID;
        std::optional<QString> find;
    };

    static constexpr qint64 readLimit = 262144;
    static constexpr int pageSize = 200;

    // What a read of the file gives, off the main thread.
    struct Loaded {
        QString text;
        QStringList lines;
        bool truncated = false;
        int page = 0;
        // Markdown only: its rendered rows and their paragraph keys.
        std::optional<std::vector<DocFlow::Row>> rows;
        std::vector<QString> keys;
    };
    // The rows of at most the first 100,000 characters and 1,500 lines.
    static void renderMarkdown(Loaded& loaded, const QString& url);
    struct Failed {
        QString message;
    };
    using Read = std::variant<Loaded, Failed>;
    static Read readFile(const QString& url, bool keepPage, int currentPage, const std::optional<QString>& phrase);
    static Read readBytes(const QByteArray& bytes, bool truncated, bool keepPage, int currentPage,
                          const std::optional<QString>& phrase);
    // Throws Failed for binary data.
    static QString decodeText(const QByteArray& bytes, bool truncated);
    static int firstLine(const QString& phrase, const QStringList& lines);
    static QString binaryMessage();
    static QString unreadableMessage();
    // HTML shows as a web page unless the source switch is on.
    static bool isHTML(const QString& filename, const QString& mime, bool markdown);
    bool showsPage() const;
    // Rendered Markdown is shown (not its source).
    bool showsRows() const;
    // The source switch: carries the reading place to the other form.
    void toggleSource();
    // Pairs of (row, line) that tie rendered rows to source lines.
    std::vector<std::pair<int, int>> rowLines(int maxRow, int maxLine) const;
    HTMLPage* page() const { return m_html; }

    TextFileView(const Inputs& inputs, FileEdit* edit, QWidget* parent = nullptr);
    ~TextFileView() override;

    // Tells the edit session where the reader is, so that the editor that
    // takes this view's place opens there. Done again when the view goes.
    void handOverPlace();
    // Reads the file again (it changed on disk), keeping the page.
    void reload();
    bool loaded() const { return m_text.has_value() || m_failure.has_value(); }
    const std::optional<QString>& failure() const { return m_failure; }
    // The failure panel's sentence for a page the web engine could not show.
    static QString engineFailureMessage();
    const std::optional<QString>& text() const { return m_text; }
    int shownPage() const { return m_page; }
    int pageCount() const;
    void goToPage(int page);
    // The viewer's ground the text lies on (white until told).
    void setGround(const QColor& ground);
    QString pagerText() const;
    QString lineCountText() const;
    std::optional<QString> cutNote() const;
    // Whether the rendered Markdown shows only the start of the text: more
    // than 100,000 units of it, or more than 1,500 lines.
    static bool isMarkdownCut(const QString& text);
    CodeTextView* source() const { return m_source; }
    TextSizeFoot* sizeFoot() const { return m_sizeFoot; }
    void copyText();
    // The whole file, in its application ("Open the complete file").
    void openFile();
    bool copied() const { return m_copied; }
    // Where the reader is: the absolute 1-based line at the top and its offset.
    std::optional<FileEdit::Spot> topSpot() const;

    // Find in the file: every match (line, start, length), up to 1000.
    struct Match {
        int line = 0;
        int start = 0;
        int length = 0;
        bool operator==(const Match&) const = default;
    };
    static constexpr int mostMatches = 1000;
    static std::vector<Match> findMatches(const QStringList& lines, const QString& query);
    TextFind& finder() { return m_finder; }
    TextFindBar* findBar() const { return m_findBar; }
    // The phrase a search opened the file for, lit until the next click.
    const std::optional<QString>& lit() const { return m_lit; }

Q_SIGNALS:
    void loadedChanged();
    // A link of rendered Markdown that asks before it opens.
    void openRequested(const QString& url);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyRead(const Read& read);
    void showEngineFailure();
    void buildShown();
    void showPage(std::optional<FileEdit::Spot> spot, bool keepPlace);
    void updateBar();
    void layoutParts();
    void showMatches();

    Inputs m_inputs;
    QPointer<FileEdit> m_edit;
    std::optional<Highlight::Language> m_language;
    std::optional<QString> m_text;
    QStringList m_lines;
    bool m_truncated = false;
    std::optional<QString> m_failure;
    int m_page = 0;
    int m_reads = 0;
    bool m_copied = false;
    QTimer m_copiedReset;
    QWidget* m_panel = nullptr;
    QWidget* m_bar = nullptr;
    ToolIcon* m_wrap = nullptr;
    ToolButton* m_switch = nullptr;
    HTMLPage* m_html = nullptr;
    ToolButton* m_copy = nullptr;
    QWidget* m_note = nullptr;
    QLabel* m_count = nullptr;
    CodeTextView* m_source = nullptr;
    QColor m_ground = Qt::white;
    MarkdownRows* m_rows = nullptr;
    TextSizeFoot* m_sizeFoot = nullptr;
    std::optional<std::vector<DocFlow::Row>> m_rowData;
    std::vector<QString> m_keys;
    std::vector<qint64> m_rowMatches;
    QString m_lastQuery;
    QWidget* m_pager = nullptr;
    QLabel* m_pagerLabel = nullptr;
    ToolIcon* m_previous = nullptr;
    ToolIcon* m_next = nullptr;
    TextFind m_finder;
    TextFindBar* m_findBar = nullptr;
    std::vector<Match> m_matches;
    std::optional<int> m_currentMatch;
    // The phrase lit until the next click, and where it lies on the page.
    std::optional<QString> m_lit;
    std::optional<std::pair<int, int>> m_litRange;
    bool m_litShown = false;
};

} // namespace corbelia
