#pragma once

#include "library/Node.h"
#include "viewers/FileEdit.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>

class QLabel;

namespace corbelia {

class Library;
class PageDocumentHandle;
class PageEditorView;
class PreviewUnavailable;
struct DocPlace;

// A Word document edited in place as a page: it converts the file off the
// main thread, shows the page editor under a notice that says how the file
// will be saved, keeps unsaved edits as drafts, and installs into the edit
// session how to write the page back through the Word writer, always from
// the bytes of the file as it was opened. Main thread only.
class DocxEditView : public QWidget {
    Q_OBJECT
public:
    // The unsaved edits of one loaded page and their draft on disk.
    class Drafts {
    public:
        Drafts(QString nodeID, double base, std::weak_ptr<PageDocumentHandle> handle, QPointer<FileEdit> edit);
        void noteEdit();
        void schedule();
        void flush();
        bool isDirty() const;
        void saved();
        void reset();
        void discardDraft();

        QString nodeID;
        double base = 0;
        std::weak_ptr<PageDocumentHandle> handle;
        QPointer<FileEdit> edit;
        qint64 edits = 0;
        qint64 taken = 0;
        std::optional<QString> clean;
        std::optional<QString> saving;
        bool keepsStaleDraft = false;
        QTimer pending;
        // The library holding the file, where its drafts are kept.
        QPointer<Library> library;
    };
    struct Stale {
        QString doc;
    };
    struct Restored {};
    using Recovered = std::variant<Stale, Restored>;

    // The file is an item of `library`, whose pages the editor's embeds read.
    DocxEditView(Library& library, const Node& node, const QString& url, FileEdit* edit, DocPlace* place = nullptr,
                 QWidget* parent = nullptr);
    ~DocxEditView() override;

    // The notice over the editor: the plain sentence, then in red what the
    // page cannot keep.
    static QString notice(qint64 omitted, const QStringList& notKept, const QStringList& notes, bool tracked);
    static QString noticeWarnings(qint64 omitted, const QStringList& notKept, const QStringList& notes, bool tracked);

    bool ready() const { return bool(m_drafts); }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<Recovered>& recovered() const { return m_recovered; }
    QString noticeText() const;
    QString recoveryText() const;
    Drafts* drafts() const { return m_drafts.get(); }
    const std::shared_ptr<PageDocumentHandle>& handle() const { return m_handle; }
    bool showsSlowIndicator() const;
    void restoreStale();
    void discardRecovered();
    // The viewer's ground the document lies on.
    void setGround(const QColor& ground);

    // The Word file a save writes for the page's JSON, built from the bytes
    // read when editing began. Any thread; throws Library::SaveError for a
    // page that does not read back, so no empty document is ever written.
    static FileEdit::Serialized serialized(const QString& json, const QString& text, const QByteArray& original,
                                           const QString& title);

Q_SIGNALS:
    void loadedChanged();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // Scrolls the editor to a share of its height, trying again every 0.05 s
    // while it has no height yet; in the end the caret goes to the start.
    void scrollTo(double fraction, int retries);
    struct Loaded;
    void load();
    void loaded(const Loaded& result);
    void buildReady(const Loaded& result, const QString& json);
    void buildRecovery();
    void layoutParts();

    Library& m_library;
    Node m_node;
    QString m_url;
    QPointer<FileEdit> m_edit;
    DocPlace* m_place = nullptr;
    QTimer m_slow;
    QLabel* m_opening = nullptr;
    PreviewUnavailable* m_panel = nullptr;
    QLabel* m_notice = nullptr;
    QWidget* m_recovery = nullptr;
    QColor m_ground{247, 247, 247};
    std::optional<QString> m_failure;
    std::optional<Recovered> m_recovered;
    std::shared_ptr<PageDocumentHandle> m_handle;
    std::unique_ptr<PageEditorView> m_editor;
    std::unique_ptr<Drafts> m_drafts;
    QString m_original;
    QByteArray m_bytes;
    QString m_title;
};

} // namespace corbelia
