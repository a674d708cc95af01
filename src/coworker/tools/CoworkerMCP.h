#pragma once

#include "coworker/engine/CoworkerFiles.h"
#include "library/Node.h"
#include "library/PageSaving.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corbelia {

class Library;

// The coworker's tool server: this executable started with "--mcp" by the
// Claude Code tool, speaking JSON-RPC 2.0 over standard input and output,
// one message a line. Its tools find, read, create and change items of the
// same library the window shows, through the library's own edits; each
// change goes into the turn's change log and is announced to the window.
// One per process; everything runs on the main thread, one request at a time.
class CoworkerMCP {
public:
    // A tool's refusal: one sentence for the model.
    class Failure : public std::exception {
    public:
        explicit Failure(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
        const QString& message() const { return m_message; }
        const char* what() const noexcept override { return m_what.constData(); }

    private:
        QString m_message;
        QByteArray m_what;
    };

    struct Reply {
        QString text;
        bool isError = false;
    };

    // Runs the tool server when the arguments hold "--mcp" and gives the exit
    // status once standard input ends; none otherwise. Before any window.
    static std::optional<int> runIfRequested(int argc, char** argv);

    // The context of one request, from the environment (COWORKER_UNDO,
    // COWORKER_FOLDER, COWORKER_OPEN_PAGES, COWORKER_SCREEN).
    explicit CoworkerMCP(Library& library);

    // Reads requests from `in` line by line until it ends, writing each
    // reply to the file descriptor `out` at once.
    void serve(std::FILE* in, int out);
    // The reply line (without its line feed) to one request line, or none.
    std::optional<QByteArray> handle(const QByteArray& line);
    Reply runTool(const QString& name, const QJsonObject& arguments);
    // The tools, made once: the 23 of the server, then the memory's.
    static const QJsonArray& toolCatalogue();

    // What the environment said of the request.
    Library& library() const { return m_library; }
    const std::optional<QString>& undoLog() const { return m_undoLog; }
    const QSet<QString>& openPages() const { return m_openPages; }
    const std::optional<QString>& screen() const { return m_screen; }

    // The current call's pictures and what is left of its budgets.
    const QJsonArray& pictures() const { return m_pictures; }
    void resetCallBudget();

    // Shared by the tools.
    QString callTool(const QString& name, const QJsonObject& arguments);
    Node liveNode(const std::optional<QString>& id) const;
    QList<Node> liveNodes(const QStringList& ids) const;
    static QString label(const Node& node);
    static QString countPhrase(qsizetype count);
    std::optional<QString> targetFolder(const QJsonObject& arguments) const;
    QString failureText(const QString& fallback) const;
    // The library's failure text when it recorded one during this call.
    std::optional<QString> failureOfThisCall() const;
    QPointF placement(const std::optional<QString>& folder, int index) const;
    void logChange(const QJsonObject& record);
    void postLibraryChanged() const;
    // Runs main-thread work that answers through a callback, turning the
    // event loop in 10 ms steps until it answers or `seconds` pass.
    std::optional<QString> awaitOnMain(double seconds, const std::function<void(std::function<void(QString)>)>& start);

    // The lines of items in the tools' lists.
    QString itemLine(const Node& node) const;
    QString recentLine(const Node& node) const;
    QString trashLine(const Node& node) const;
    static QString headingsList(const QString& markdown);

    // Arguments, each taken only when it has the expected JSON type.
    static std::optional<QString> stringArgument(const QJsonObject& arguments, const QString& key);
    static std::optional<qint64> integerArgument(const QJsonObject& arguments, const QString& key);
    static std::optional<bool> booleanArgument(const QJsonObject& arguments, const QString& key);
    static QStringList idsArgument(const QJsonObject& arguments, const QString& key);

private:
    QJsonObject callResult(const QString& name, const QJsonObject& arguments);

    // The tools, by family.
    QString search(const QJsonObject& arguments);
    QString list(const QJsonObject& arguments);
    QString recent(const QJsonObject& arguments);
    QString findInTrash(const QJsonObject& arguments);
    QString read(const QJsonObject& arguments);
    QString readItem(const QString& id, qint64 offset, qint64 budget, qsizetype idCount);
    QString createPage(const QJsonObject& arguments);
    QString createFolder(const QJsonObject& arguments);
    QString writePage(const QJsonObject& arguments);
    QString editPage(const QJsonObject& arguments);
    QString rename(const QJsonObject& arguments);
    QString move(const QJsonObject& arguments);
    QString setColor(const QJsonObject& arguments);
    QString arrange(const QJsonObject& arguments);
    QString trash(const QJsonObject& arguments);
    QString restore(const QJsonObject& arguments);
    QString seeScreen(const QJsonObject& arguments);
    QString open(const QJsonObject& arguments);
    QString select(const QJsonObject& arguments);
    QString makeFan(const QJsonObject& arguments);
    QString readPages(const QJsonObject& arguments);
    QString look(const QJsonObject& arguments);
    QString setLinkNotes(const QJsonObject& arguments);
    QString saveLink(const QJsonObject& arguments);
    QString remember(const QJsonObject& arguments);
    QString forget(const QJsonObject& arguments);

    // The "move" record of items as they were, with where they are now.
    QJsonObject moveRecord(const QList<Node>& moved) const;
    // The page tools' shared steps.
    Node livePage(const QJsonObject& arguments, const QString& verb) const;
    // The document of a page's stored text; refused for a page whose stored
    // text does not read or is too large to edit.
    static QJsonObject documentOf(const Node& page, const std::optional<QString>& stored);
    // Writes what `change` makes of the page's current document, logs and
    // announces it, and gives `entry`; refused when it could not be saved.
    QString rewritePage(const Node& page, const QString& entry, const PageSaving::Rewrite& change);
    // Refuses a document (none: one plainly too large to make) past what
    // the page store keeps, saying how much of the text fits: `kept` stored
    // characters stay of the page (named by its title; none for a new page)
    // and `text` characters were to be added.
    static void refuseIfTooLarge(const std::optional<QString>& title, qsizetype kept, const std::optional<QString>& after,
                                 qsizetype text);
    // A file's words, the path its part pictures come from (none for a
    // picture file) and a Word file's pictures, in marker order.
    struct FileBody {
        QString text;
        std::optional<QString> pictureURL;
        QList<QByteArray> wordPictures;
    };
    FileBody fileBody(const Node& node, qint64 offset);
    // Queues a picture after the label that says what it shows, within the
    // call's budget (the first picture of a call always goes).
    bool addPicture(const QImage& picture, const QString& label);
    QString extractedText(const Node& node, const QString& path, const QString& mime);
    // A Word file's words and pictures, read once per process; none for one
    // without pictures.
    std::optional<CoworkerFiles::WordText> wordDocument(const QString& id, const QString& path);
    // Queues the Word pictures the words name and says which went out.
    QString wordPicturesNote(const Node& node, const QList<int>& numbers, const QList<QByteArray>& pictures);
    // The pictures that go with one part of a file's words, and their note.
    QString partPictures(const Node& node, const QString& path, const QString& part, bool isFirst, bool isLast,
                         const QList<QByteArray>& wordPictures);
    // Waits for a cloud file within the call's waiting time; true when it is here.
    bool waitForDownload(const QString& path);
    CoworkerFiles::AddPicture pictureAdder();

    Library& m_library;
    std::optional<QString> m_undoLog;
    std::optional<QString> m_currentFolder;
    QSet<QString> m_openPages;
    std::optional<QString> m_screen;

    QJsonArray m_pictures;
    int m_pictureRoom = 8000;
    int m_picturesShown = 0;
    double m_waitLeft = 40.0;
    // The database's data version at the last reload.
    std::optional<qint64> m_dataVersion;
    // Set when a change of this call could not be written to the change log.
    bool m_logFailed = false;
    QHash<QString, QString> m_extracted;
    QHash<QString, CoworkerFiles::WordText> m_documents;
};

} // namespace corbelia
