#pragma once

#include "library/Node.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace corbelia {

// How one item's notes are read and written: as page-document JSON, with
// the notification posted after some item's notes were stored. The callers
// capture the item's id in `read` and `write`.
struct ItemNotes {
    std::function<std::optional<QString>()> read;
    std::function<void(const QString& document)> write;
    QString changed;

    // The notes of a link card and of a file card, each under its own
    // notification.
    static ItemNotes linkCard(const QString& id);
    static ItemNotes fileCard(const QString& id);
};

std::optional<QString> notesDocument(const QString& id, bool isLink);
void saveNotesDocument(const QString& document, const QString& id, bool isLink);
// The address of a link item (its final address when known), or none.
std::optional<QString> linkURL(const QString& id);

// A section heading of the details panel.
class DetailHeading : public QLabel {
    Q_OBJECT
public:
    explicit DetailHeading(const QString& text, QWidget* parent = nullptr);
};

// The details panel of one item: its editable title, the caller's facts and
// its notes. The title commits on Return, on leaving the field, when the
// panel goes and when the application quits; Escape puts the stored title
// back. A blank or unchanged title is never written.
class ItemDetails : public QWidget {
    Q_OBJECT
public:
    ItemDetails(Node node, ItemNotes notes, QWidget* facts, QWidget* parent = nullptr);
    ~ItemDetails() override;
    // Gives the viewers the panel of a file card, with their facts under a
    // heading; the application calls it once at start-up.
    static void registerWithViewers();

    QString storedTitle() const;
    QPlainTextEdit* titleField() const { return m_title; }
    QPlainTextEdit* notesField() const { return m_notes; }
    void commitTitle();
    // Stores the notes when they changed; typing stores them a moment
    // after it stops.
    void saveNotes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void storedTitleChanged();
    void fitTitle();
    void loadNotes();

    Node m_node;
    ItemNotes m_itemNotes;
    QPlainTextEdit* m_title;
    QPlainTextEdit* m_notes;
    std::optional<QString> m_titleAtFocus;
    QString m_lastStored;
    QString m_savedNotes;
    bool m_escaping = false;
};

} // namespace corbelia
