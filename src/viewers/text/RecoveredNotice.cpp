/*
 * Lays out the sentence and its links in one row and turns a click into a callback run on a later
 * turn of the event loop. `stale` picks the sentence and decides whether the restoring link
 * exists: without it m_restore stays null and the `restore` callback is dropped.
 */
#include "viewers/text/RecoveredNotice.h"

#include "viewers/text/TextEditView.h"

#include <QHBoxLayout>
#include <QTimer>

namespace corbelia {

QColor RecoveredNotice::grey()
{
    return {110, 110, 115};
}

QString RecoveredNotice::message(bool stale, const QString& thing)
{
    return stale ? QStringLiteral("You have unsaved edits from an earlier version of this ") + thing + u'.'
                 : QStringLiteral("Unsaved edits restored.");
}

RecoveredNotice::RecoveredNotice(bool stale, const QString& thing, std::function<void()> restore,
                                 std::function<void()> discard, QWidget* parent)
    : QWidget(parent)
    , m_text(message(stale, thing))
    , m_stale(stale)
{
    setObjectName(QStringLiteral("RecoveredNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_sentence = new CutText(m_text, this);
    row->addWidget(m_sentence, 0);
    // The pressed link may go with the notice it belongs to: the answer
    // runs after the click has been handled.
    const auto later = [this](std::function<void()> action) {
        return [this, action = std::move(action)] {
            // The notice is the timer's context, so an answer still waiting when the notice is
            // destroyed does not run. The inner lambda holds its own copy of the action.
            QTimer::singleShot(0, this, [action] {
                if (action) action();
            });
        };
    };
    if (stale) {
        m_restore = new NoteLink(QStringLiteral("Restore them"), this);
        connect(m_restore, &QPushButton::clicked, this, later(std::move(restore)));
        row->addWidget(m_restore);
        auto* dot = new QLabel(QStringLiteral("·"), this);
        dot->setFont(barFont());
        QPalette palette = dot->palette();
        palette.setColor(QPalette::WindowText, grey());
        dot->setPalette(palette);
        row->addWidget(dot);
    }
    m_discard = new NoteLink(QStringLiteral("Discard"), this);
    connect(m_discard, &QPushButton::clicked, this, later(std::move(discard)));
    row->addWidget(m_discard);
    // Takes the spare width, so the sentence and links stay together at the left.
    row->addStretch(1);
    setAccessibleName(m_text);
}

} // namespace corbelia
