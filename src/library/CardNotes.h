#pragma once

#include <QString>
#include <optional>

namespace corbelia {

class Library;
class SQLite;

// Notes on file and link cards: the plain notes that search and the coworker
// read, and the rich notes document the notes editor shows, kept in step.
// One belongs to each library; main thread only.
class CardNotes {
public:
    // The stored notes document, its plain text, and the document it replaced.
    struct NotesDocRow {
        std::optional<QString> doc;
        QString plain;
        std::optional<QString> was;
    };

    explicit CardNotes(Library& library);
    CardNotes(const CardNotes&) = delete;
    CardNotes& operator=(const CardNotes&) = delete;

    // The plain notes, or none.
    std::optional<QString> linkNotes(const QString& id);
    std::optional<QString> fileNotes(const QString& id);
    // The notes document, made from the plain notes when they were changed
    // elsewhere; none when the notes are empty.
    std::optional<QString> notesDoc(const QString& id, bool isLink);
    // Stores plain notes as a document keeping the earlier one's look;
    // returns the plain text stored.
    QString saveLinkNotes(const QString& id, const QString& text);
    QString saveFileNotes(const QString& id, const QString& text);
    // The notes as the coworker reads them, or none.
    std::optional<QString> notesText(const QString& id, bool isLink);
    QString mergeNotesText(const QString& id, const QString& text);
    // The main connection with the notes tables ensured, or none.
    SQLite* notesDatabase();
    std::optional<NotesDocRow> notesDocRow(const QString& id);
    // Writes a link's indexed text again from its notes, excerpt and readable text.
    void refreshLinkText(const QString& id);

private:
    void storeLinkNotes(const QString& id, const QString& text);
    void storeFileNotes(const QString& id, const QString& text);

    Library& m_library;
    const SQLite* m_readyOn = nullptr; // the connection the notes tables were last ensured on
    bool m_linkColumnTried = false;
};

} // namespace corbelia
