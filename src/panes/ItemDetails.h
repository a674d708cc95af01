#pragma once

#include "library/ItemNotes.h"
#include "library/Node.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace corbelia {

class Library;

// The address of a link item of the library (its final address when
// known), or none.
std::optional<QString> linkURL(const Library& library, const QString& id);

// A section heading of the details panel.
class DetailHeading : public QLabel {
    Q_OBJECT
public:
    explicit DetailHeading(const QString& text, QWidget* parent = nullptr);
};

// The details panel of one item: its editable title, the caller's facts and
// its notes in the page editor. The title commits on Return, on leaving the
// field, when the panel goes and when the application quits; Escape puts the
// stored title back. A blank or unchanged title is never written. The item
// is the given library's, which outlives the panel.
class ItemDetails : public QWidget {
    Q_OBJECT
public:
    ItemDetails(Library& library, Node node, ItemNotes notes, QWidget* facts, QWidget* parent = nullptr);
    ~ItemDetails() override;
    // Gives the viewers the panel of a file card, with their facts under a
    // heading; the application calls it once at start-up.
    static void registerWithViewers();

    QString storedTitle() const;
    QPlainTextEdit* titleField() const { return m_title; }
    void commitTitle();

Q_SIGNALS:
    // The panel's height for its width changed (the notes grew or shrank).
    void fitChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void storedTitleChanged();
    void fitTitle();

    Library& m_library;
    Node m_node;
    QPlainTextEdit* m_title;
    std::optional<QString> m_titleAtFocus;
    QString m_lastStored;
    bool m_escaping = false;
};

} // namespace corbelia
