// The window's accessibility suite, its third layer: the coworker's panel
// opened from the canvas and asked with the keys, as a person does.

#pragma once

#include "AccessibilityReaderSteps.h"

#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/panel/CoworkerPanel.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

namespace corbelia::test {

class AccessibleCoworkerSteps : public AccessibleReaderSteps {
protected:
    // Opens the coworker from the canvas: its layer, once the panel holds
    // the keyboard in its ask field, else none.
    static CoworkerLayer* openCoworkerFromTheCanvas()
    {
        screen()->setFocus(Qt::OtherFocusReason);
        if (!test::waitUntil([] { return screen()->hasFocus(); })) return nullptr;
        Coworker::shared().open();
        auto* layer = root->findChild<CoworkerLayer*>();
        if (!layer) return nullptr;
        const bool onField = test::waitUntil([&] {
            return qobject_cast<QTextEdit*>(QApplication::focusWidget()) &&
                   layer->isAncestorOf(QApplication::focusWidget());
        });
        return onField ? layer : nullptr;
    }
    // The panel opened from the canvas onto a new conversation, as the
    // memory view's tests start: its layer, else none.
    static CoworkerLayer* openOnANewConversation()
    {
        Coworker::shared().newConversation();
        return openCoworkerFromTheCanvas();
    }
    // Puts the memory view away, then the panel.
    static void closeMemoryAndPanel()
    {
        CoworkerMemory& memory = CoworkerMemory::shared();
        memory.setEditing(std::nullopt);
        memory.hideView();
        Coworker::shared().close();
    }
    // Asks the coworker in the open panel with the keys, as a person does, and
    // waits for the answer: whether it came.
    static bool askInThePanel(const QByteArray& question)
    {
        for (const char letter : question) QTest::keyClick(root->windowHandle(), letter);
        QTest::keyClick(root->windowHandle(), Qt::Key_Return);
        Coworker& coworker = Coworker::shared();
        return test::waitUntil(
            [&] { return !coworker.running() && !coworker.thread().turns.isEmpty() && coworker.thread().turns.last().done; },
            20s);
    }
    // The panel opened from the canvas onto a conversation of one answered
    // turn: its layer, once the panel holds the keyboard, else none.
    static CoworkerLayer* openOnAnsweredTurn(const QString& id, const QString& question, const QString& answer)
    {
        CoworkerThread thread;
        thread.id = id + QStringLiteral("-thread");
        CoworkerTurn turn;
        turn.id = id + QStringLiteral("-turn");
        turn.question = question;
        turn.answer = answer;
        turn.done = true;
        thread.turns.append(turn);
        Coworker::shared().choose(thread);
        return openCoworkerFromTheCanvas();
    }
    // The panel opened from the canvas onto a new conversation after one
    // asked there and answered (its id in `asked`): its layer, else none.
    static CoworkerLayer* askedOnceThenNew(QString& asked)
    {
        Coworker& coworker = Coworker::shared();
        coworker.newConversation();
        CoworkerLayer* const layer = openCoworkerFromTheCanvas();
        if (!layer) {
            ADD_FAILURE() << "the panel opens onto its ask field";
            return nullptr;
        }
        if (!askInThePanel("find my pricing notes")) {
            ADD_FAILURE() << "no answer came";
            return nullptr;
        }
        asked = coworker.thread().id;
        coworker.newConversation();
        return layer;
    }
};

} // namespace corbelia::test
