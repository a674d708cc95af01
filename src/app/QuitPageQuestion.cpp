#include "app/QuitPageQuestion.h"

#include "interface/Buttons.h"
#include "library/Library.h"
#include "pages/document/OpenPages.h"
#include "platform/Log.h"
#include "viewers/screen/UnsavedDialog.h"

namespace corbelia {

QuitPageQuestion& QuitPageQuestion::shared()
{
    static QuitPageQuestion question;
    return question;
}

QString QuitPageQuestion::message(const QString& title)
{
    return QStringLiteral("Your edits to “") + title +
           QStringLiteral("” aren’t saved yet, and saving this page keeps failing. If you quit now, they’re lost.");
}

bool QuitPageQuestion::needed() const
{
    OpenPages& pages = OpenPages::shared();
    for (const QString& id : pages.openPages())
        for (OpenPages::Editor* editor : pages.editors(id))
            if (editor->savePending() || editor->saveFailing() || editor->writing()) return true;
    return false;
}

bool QuitPageQuestion::savesWaiting()
{
    OpenPages& pages = OpenPages::shared();
    for (const QString& id : pages.openPages())
        for (OpenPages::Editor* editor : pages.editors(id))
            if (editor->savePending() && !editor->saveFailing()) return true;
    return false;
}

std::optional<QString> QuitPageQuestion::failingPage()
{
    OpenPages& pages = OpenPages::shared();
    for (const QString& id : pages.openPages())
        for (OpenPages::Editor* editor : pages.editors(id))
            if (editor->saveFailing()) return id;
    return std::nullopt;
}

void QuitPageQuestion::setLayer(DialogLayer* layer)
{
    m_layer = layer;
    if (layer) layer->onDim = [this] { decide(false); };
}

void QuitPageQuestion::ask(std::function<void(bool quit)> decided)
{
    m_decided = std::move(decided);
    m_rounds = 0;
    tryAgain();
}

void QuitPageQuestion::tryAgain()
{
    OpenPages::shared().flushAllSaves();
    Library::shared().waitForPageWrites();
    // The saves' outcomes come back to the main thread as calls queued
    // before this one, so the look sees every one of them.
    QMetaObject::invokeMethod(this, [this] { look(); }, Qt::QueuedConnection);
}

void QuitPageQuestion::look()
{
    if (!m_decided) return;
    if (const std::optional<QString> page = failingPage()) {
        show(*page);
        return;
    }
    // A write refused because another writer stored the page meanwhile
    // starts its save again, merged with that writer's words: that save is
    // written and looked at too (a page refused time after time counts as
    // failing, so the rounds end).
    if (savesWaiting() && ++m_rounds <= maxRounds) {
        tryAgain();
        return;
    }
    decide(true);
}

void QuitPageQuestion::show(const QString& pageID)
{
    if (UnsavedDialog* shown = dialog(); shown && shown->property("nodeID").toString() == pageID) {
        shown->setSaving(false);
        return;
    }
    if (!m_layer) {
        // No window to ask in: the quit goes as it was asked to.
        log(QStringLiteral("quit: a page's save still fails and no window can ask"));
        decide(true);
        return;
    }
    const std::optional<Node> node = Library::shared().node(pageID);
    const QString title = node ? displayTitle(node->title) : QString();
    auto* card = new UnsavedDialog(title);
    card->setMessage(message(title));
    card->setProperty("nodeID", pageID);
    card->onSave = [this] {
        if (UnsavedDialog* shown = dialog()) shown->setSaving(true);
        tryAgain();
    };
    card->onKeep = [this] { decide(false); };
    card->onDiscard = [this] {
        log(QStringLiteral("quit: quitting without the edits a page couldn’t save"));
        decide(true);
    };
    log(QStringLiteral("quit: asked before quitting: a page's save still fails"));
    m_layer->show(card);
}

void QuitPageQuestion::decide(bool quit)
{
    if (m_layer) m_layer->hide();
    const std::function<void(bool)> decided = std::move(m_decided);
    m_decided = nullptr;
    if (decided) decided(quit);
}

UnsavedDialog* QuitPageQuestion::dialog() const
{
    return m_layer ? qobject_cast<UnsavedDialog*>(m_layer->card()) : nullptr;
}

QString QuitPageQuestion::describe() const
{
    UnsavedDialog* card = dialog();
    if (!card) return QStringLiteral("none");
    // In the points of the top-level window, where the driver's clicks land.
    const auto centre = [](const QWidget* button) {
        const QPoint at = button->mapTo(button->window(), button->rect().center());
        return QString::number(at.x()) + u' ' + QString::number(at.y());
    };
    const std::optional<Node> node = Library::shared().node(card->property("nodeID").toString());
    return QStringLiteral("“") + (node ? node->title : QString()) + QStringLiteral("” saving ") +
           (card->saving() ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(" discard ") +
           centre(card->discardButton()) + QStringLiteral(" keep ") + centre(card->keepButton()) +
           QStringLiteral(" save ") + centre(card->saveButton());
}

} // namespace corbelia
