/*
 * Decides which note an edit's state calls for and shows it as a centred sentence followed by
 * links. choose yields only wording: its actions carry empty callbacks, which must be filled in by
 * title before the Content goes to the constructor, or the links do nothing when clicked. The
 * sentence is also the accessible name and is announced at the first show.
 */
#include "viewers/text/SaveNote.h"

#include "interface/Announcer.h"
#include "interface/Fonts.h"
#include "platform/PlatformWords.h"
#include "viewers/text/TextEditView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corbelia {

namespace {

const QString changed = QStringLiteral("This file changed since you opened it.");

QLabel* noteLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(interFont(13.2, 400));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

QStringList SaveNote::Content::titles() const
{
    QStringList list;
    for (const Action& action : actions) list << action.title;
    return list;
}

std::optional<SaveNote::Content> SaveNote::choose(const Situation& situation)
{
    using Kind = FileEdit::SaveState::Kind;
    // The two save states are never mixed: `drawings` is looked at only outside an edit, `save`
    // only during one.
    if (!situation.editing) {
        if (!situation.sketchable) return std::nullopt;
        if (situation.drawings.kind == Kind::conflict)
            return Content{std::nullopt, changed, {{QStringLiteral("Save mine anyway"), {}}, {QStringLiteral("Open their version"), {}}}};
        if (situation.drawings.kind == Kind::error)
            return Content{situation.drawings.message, changed, {{QStringLiteral("Try again"), {}}}};
        return std::nullopt;
    }
    // Tested before the save state, so a conflict or error reported for a file that is gone does
    // not offer to save over it.
    if (situation.fileGone) {
        Content note{std::nullopt,
                     platformWords(QStringLiteral("This file was deleted or moved in Finder. Your edits are only here.")),
                     {}};
        // The order of adding is the order of the links: a file outside the library gets "Locate…"
        // first, any other only the download.
        if (situation.linkedOutside) note.actions.push_back({QStringLiteral("Locate…"), {}});
        note.actions.push_back({QStringLiteral("Download your edits"), {}});
        return note;
    }
    if (situation.save.kind == Kind::conflict)
        return Content{std::nullopt, changed, {{QStringLiteral("Save mine anyway"), {}}, {QStringLiteral("Open their version"), {}}}};
    if (situation.save.kind == Kind::error)
        return Content{situation.save.message, changed, {{QStringLiteral("Try again"), {}}}};
    return std::nullopt;
}

SaveNote::SaveNote(Content content, QWidget* parent) : QWidget(parent), m_content(std::move(content))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 9);
    row->setSpacing(4);
    row->addStretch(1);
    QLabel* sentence = m_content.message ? noteLabel(*m_content.message, QColor(0xD7, 0x00, 0x15), this)
                                         : noteLabel(m_content.notice, QColor(0x1C, 0x1C, 0x1E), this);
    // An error's sentence may take two lines.
    sentence->setWordWrap(m_content.message.has_value());
    // Room for two lines and 2 pixels over: a line spacing of 16 gives at most 34.
    sentence->setMaximumHeight(sentence->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(sentence);
    for (size_t i = 0; i < m_content.actions.size(); ++i) {
        // Dots stand between links only, so two actions get one dot and a single action none.
        if (i > 0) {
            QLabel* dot = noteLabel(QStringLiteral("·"), QColor(0x6E, 0x6E, 0x73), this);
            dot->setAccessibleName(QString());
            row->addWidget(dot);
        }
        auto* link = new NoteLink(m_content.actions[i].title, this);
        // Captures the index and looks the action up at the click; m_content is set in the
        // constructor and not changed afterwards, so the index stays in range.
        connect(link, &QPushButton::clicked, this, [this, i] {
            // The note may go with the action: take a copy first.
            const std::function<void()> action = m_content.actions[i].action;
            if (action) action();
        });
        row->addWidget(link);
    }
    row->addStretch(1);
    setAccessibleName(text());
}

void SaveNote::showEvent(QShowEvent*)
{
    // Show events come again when a hidden note or its window reappears; the flag keeps the
    // sentence from being read out twice.
    if (m_announced) return;
    m_announced = true;
    Announcer::announce(text());
}

} // namespace corbelia
