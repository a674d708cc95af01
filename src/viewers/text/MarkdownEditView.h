#pragma once

#include "library/Node.h"
#include "pages/document/PagePrepared.h"
#include "viewers/FileEdit.h"
#include "viewers/MarkdownMerge.h"
#include "viewers/text/TextShape.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class QLabel;
class QScrollArea;

namespace corbelia {

class Library;
class PageDocumentHandle;
class PageEditorView;
class PreviewUnavailable;

// A Markdown file edited in place as a page. The file is read and converted
// off the main thread; the page editor shows it; unsaved edits are kept as
// drafts; a save writes the page back through the Markdown merge, so every
// block the user did not touch keeps its bytes, and the file keeps its
// encoding, byte-order mark and line endings. A page holding pictures or
// embedded items is never written to the file. Main thread only.
class MarkdownEditView : public QWidget {
    Q_OBJECT
public:
    // The edits of one loaded page: counted, checked against the file after
    // a pause, and kept as a draft while they differ from it. Results of
    // background checks and merge rebuilds carry tokens and are dropped
    // once a save, a discard or a newer check has overtaken them.
    class Session : public QObject {
    public:
        Session(QString nodeID, double base, TextShape shape, QString saved, MarkdownMerge merge,
                std::weak_ptr<PageDocumentHandle> handle, QPointer<FileEdit> edit);

        void noteEdit();
        void scheduleCheck();
        void runCheck();
        bool differs(const QString& json) const;
        std::optional<bool> cachedAnswer() const;
        bool isDirty() const;
        void keepDraft(const std::optional<QString>& json);
        void checkNow();
        MarkdownMerge takeMerge();
        void saved(const QString& markdown);
        void reset();
        void discardDraft();

        QString nodeID;
        double base = 0;
        TextShape shape;
        // The file's text as the merge reads and writes it: its own line
        // breaks, so that a lone CR inside a line is kept as it stands.
        QString savedText;
        MarkdownMerge merge;
        // What the save running now writes, the text it leaves on disk.
        QString writing;
        int merges = 0;
        std::weak_ptr<PageDocumentHandle> handle;
        QPointer<FileEdit> edit;
        int edits = 0;
        int taken = 0;
        int generation = 0;
        int checks = 0;
        QTimer pendingDirty;
        struct Answer {
            int edits = 0;
            int generation = 0;
            bool differs = false;
        };
        std::optional<Answer> answer;
        bool keepsStaleDraft = false;
        // The library holding the file, where its drafts are kept.
        QPointer<Library> library;
    };

    struct Stale {
        QString doc;
    };
    struct Restored {};
    using Recovered = std::variant<Stale, Restored>;

    // What a load gives, off the main thread.
    struct Loaded {
        std::optional<QString> error;
        TextShape shape;
        QString text;
        // The text with the file's line breaks, as the merge works on it.
        QString merged;
        QString json;
        double base = 0;
    };
    static Loaded loadFile(const QString& url);

    // The file is an item of `library`, whose pages the editor's embeds read.
    MarkdownEditView(Library& library, const Node& node, const QString& url, FileEdit* edit, QWidget* parent = nullptr);
    ~MarkdownEditView() override;

    // Whether a page JSON holds a picture or an embedded item at any depth.
    static bool containsPicturesOrEmbeds(const QString& json);
    static QString picturesRefusal();
    // The page of a draft and whether it counts: its page when it has one,
    // else its text converted when that differs from the file's text.
    static std::optional<QString> draftPage(const FileDraft& draft, const QString& current);

    bool ready() const { return bool(m_session); }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<Recovered>& recovered() const { return m_recovered; }
    QString recoveryText() const;
    Session* session() const { return m_session.get(); }
    const std::shared_ptr<PageDocumentHandle>& handle() const { return m_handle; }
    const QString& original() const { return m_original; }
    bool showsSlowIndicator() const;
    QScrollArea* scroller() const { return m_scroll; }
    // The viewer's ground the page lies on.
    void setGround(const QColor& ground);
    void restoreStaleDraft();
    void discardRecovered();

Q_SIGNALS:
    void loadedChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void load();
    void openLoaded(const Loaded& result);
    void install(const Loaded& result);
    void buildRecovery();
    void layoutParts();
    void fitEditor();
    std::function<std::optional<FileEdit::Spot>(const std::vector<QString>&)> topRowReader() const;

    Library& m_library;
    Node m_node;
    QString m_url;
    QPointer<FileEdit> m_edit;
    QTimer m_slow;
    QWidget* m_opening = nullptr;
    PreviewUnavailable* m_panel = nullptr;
    QWidget* m_recovery = nullptr;
    QColor m_ground{247, 247, 247};
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    std::optional<QString> m_failure;
    std::optional<Recovered> m_recovered;
    std::shared_ptr<PageDocumentHandle> m_handle;
    std::unique_ptr<PageEditorView> m_editor;
    std::unique_ptr<Session> m_session;
    QString m_original;
    std::optional<PagePrepared> m_prepared;
    double m_height = 0;
};

} // namespace corbelia
