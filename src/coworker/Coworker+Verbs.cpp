// The coworker's keys and its lines of the test driver.
#include "coworker/Coworker.h"

#include "canvas/model/CanvasKeys.h"
#include "canvas/model/CanvasModel.h"
#include "coworker/memory/CoworkerMemory.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "pages/document/LinkDialog.h"
#include "pages/editor/PageTextView.h"
#include "palette/Palette.h"
#include "panes/MoveDialog.h"
#include "viewers/Viewer.h"

#include <QApplication>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>

namespace corbelia {

namespace {

// X11 scan codes of the two Ctrl keys.
constexpr quint32 leftCtrl = 37;
// Qt gives both Ctrl keys the same key code, so eventFilter tells left from right by these native
// numbers.
constexpr quint32 rightCtrl = 105;

// Each question is paired with the answer below of the same kind, and fakeTurn plays the two as a
// turn without asking the agent.
const QString tableQuestion = QStringLiteral("Find me past paper questions on elasticity");
const QString longQuestion = QStringLiteral("Explain how to answer 2b step by step");

// The three past papers of the demonstration library.
const QString paper1 = QStringLiteral("9A1F3C2E-5B7D-4E0A-8C61-2F4B6D8E0A13");
const QString paper2 = QStringLiteral("4C8E2A6B-1D3F-4A5C-9E70-3B5D7F9A1C24");
const QString paper3 = QStringLiteral("7E2B4D6F-8A1C-4B3E-A5D7-9C1E3F5A7B35");

// Builds a Markdown link to one page of a library item: label "2019 p. 14" with page 14 gives
// [2019 p. 14](node:…?page=14), the item's id standing after "node:". The label goes in as it is,
// so it must hold no closing square bracket.
QString pageLink(const QString& label, const QString& id, int page)
{
    return u'[' + label + QStringLiteral("](node:") + id + QStringLiteral("?page=") + QString::number(page) + u')';
}

// One Markdown table row for each question, the paper's cell being a link to its page. The last
// row puts three links in one cell and leaves its marks empty; the blank line after it ends the
// table, so the closing question stands as a paragraph of its own.
QString tableAnswer()
{
    return QStringLiteral("Here are the elasticity questions from your past papers:\n\n"
                          "| Paper | Question | Marks |\n| --- | --- | --- |\n") +
           QStringLiteral("| ") + pageLink(QStringLiteral("June 2019 Paper 1.pdf"), paper1, 4) +
           QStringLiteral(" | 2b: Explain price elasticity of demand for petrol | 8 |\n| ") +
           pageLink(QStringLiteral("June 2019 Paper 1.pdf"), paper1, 9) +
           QStringLiteral(" | 5a: Calculate the income elasticity from the table | 4 |\n| ") +
           pageLink(QStringLiteral("Nov 2020 Paper 2.pdf"), paper2, 3) +
           QStringLiteral(" | 1c: Assess why cross elasticity matters to firms | 12 |\n| ") +
           pageLink(QStringLiteral("Nov 2020 Paper 2.pdf"), paper2, 11) +
           QStringLiteral(" | 6: Evaluate a tax on goods with inelastic demand | 25 |\n| ") +
           pageLink(QStringLiteral("June 2021 Paper 1.pdf"), paper3, 6) +
           QStringLiteral(" | 3a: Define price elasticity of supply | 2 |\n| Mark schemes | ") +
           pageLink(QStringLiteral("2019 p. 14"), paper1, 14) + u' ' + pageLink(QStringLiteral("2020 p. 18"), paper2, 18) +
           u' ' + pageLink(QStringLiteral("2021 p. 12"), paper3, 12) +
           QStringLiteral(" | |\n\nWant me to start with 2b?");
}

// Runs through a numbered list, a quote, bullets and a page link in one answer. streamFakeTurn
// sends it in pieces of about 4 to 28 characters, so the link at the end, longer than that,
// arrives unfinished at first.
QString longAnswer()
{
    return QStringLiteral(
               "Question 2b asks you to explain, so the marks are for a chain of reasoning rather than a list.\n\n"
               "1. Define price elasticity of demand in one sentence, with its formula.\n"
               "2. Say whether petrol's demand is elastic or inelastic, and give the reason: few substitutes.\n"
               "3. Use the figures in the extract to show the size of the change in quantity.\n"
               "4. Draw the steep demand curve and show the small fall in quantity after the price rise.\n"
               "5. Finish with what this means for the firms' revenue.\n\n"
               "> Tip: one well-explained point beats three that are only named.\n\n"
               "- A correct definition (1 mark)\n"
               "- Reasoning tied to petrol (up to 4 marks)\n"
               "- A labelled diagram (up to 3 marks)\n\n"
               "Markers look for the link between the evidence and the conclusion: each step should say why it "
               "follows from the one before, and the diagram should match what the words claim.\n\n"
               "The mark scheme's own answer is in ") +
           pageLink(QStringLiteral("June 2019 Paper 1.pdf"), paper1, 7) + QStringLiteral(".");
}

} // namespace

// Takes the words after "cw" that startObserving receives from the test driver: "cw fake table"
// arrives here as "fake", "table". An unknown verb, or one without the words it needs, does
// nothing.
void Coworker::runAutomationVerb(const QStringList& words)
{
    if (words.isEmpty()) return;
    const QString& verb = words.first();
    if (verb == u"ask") {
        // With no words after the verb this only opens the panel, as send refuses an empty
        // question. While a turn is running the words stay in the field unsent.
        ask(words.mid(1).join(u' '));
    } else if (verb == u"select" && words.size() > 1) {
        Library& library = Library::shared();
        QStringList found;
        for (const QString& id : words.mid(1))
            if (library.node(id)) found.append(id);
        // Ids the library doesn't know were dropped above and the rest keep their order, so the
        // first known one decides which folder is shown.
        CanvasModel* canvas = m_model.data();
        if (!canvas || found.isEmpty()) return;
        // canvasSelectionIDs reports no cards while the viewer is open, and otherwise only those
        // of the folder on show, so both are settled before the selection is set.
        Viewer::shared().close();
        canvas->show(library.node(found.first())->parentID);
        canvas->setSelection(QSet<QString>(found.cbegin(), found.cend()));
    } else if (verb == u"memory") {
        open();
        CoworkerMemory& memory = CoworkerMemory::shared();
        memory.showView();
        if (words.size() > 1 && words.at(1) == u"edit" && !memory.entries().isEmpty()) {
            const QString id = memory.entries().first().id;
            // Editing starts 400 ms after the view is asked for. The id is copied into the
            // callback, since the list of entries may change during the wait.
            QTimer::singleShot(400, &memory, [id] {
                CoworkerMemory::shared().setEditing(id);
                CoworkerMemory::shared().setHighlight(id);
            });
        }
    } else if (verb == u"drawn" && words.size() > 1) {
        logDrawnPages(words.mid(1));
    } else if (verb == u"dump") {
        dumpScreen();
    } else if (verb == u"fake" && words.size() > 1) {
        if (words.at(1) == u"table") {
            // fakeTurn opens the panel too, but returns before that while a turn is running;
            // opened here, the panel comes up either way.
            open();
            fakeTurn(tableQuestion, tableAnswer());
        } else if (words.at(1) == u"long") {
            open();
            fakeTurn(longQuestion, longAnswer());
        }
    }
}

// Returns true when the canvas takes the event, which eventFilter then keeps from everything else.
// A press starts the hold, repeats follow it and the release ends it, all through the shared
// spaceHeld flag.
bool Coworker::routeSpace(const QKeyEvent& key, const QObject* window)
{
    // Only the main window's Space, and none while a modal window is up.
    if (QApplication::activeModalWidget()) return false;
    CanvasModel* canvas = m_model.data();
    const QWidget* main = canvas ? canvas->window() : nullptr;
    if (main && main->windowHandle() && window != main->windowHandle()) return false;
    bool& held = CanvasModelState::spaceHeld;
    // A held key repeats as a release and a press, both marked as repeats:
    // while Space pans the canvas, none of them reaches anything else, even
    // a field that took the keyboard meanwhile.
    if (key.isAutoRepeat()) return held;
    // Tested before the modifiers and the focus, so a hold ends even if Shift went down or a text
    // field took the keyboard meanwhile. A release without a hold is passed on to whoever got the
    // press.
    if (key.type() == QEvent::KeyRelease) {
        if (!held) return false;
        held = false;
        CanvasModelState::handShown = false;
        return true;
    }
    if (key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QWidget* focus = QApplication::focusWidget();
    // A new hold starts only with the panel closed and the keyboard outside text fields. The null
    // test must stay ahead of canvasOwnsKeys, which is given the canvas by reference.
    if (m_isOpen || qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
        qobject_cast<const QLineEdit*>(focus) || !canvas || !CanvasKeys::canvasOwnsKeys(*canvas) ||
        CanvasKeys::buttonWithKeys())
        return false;
    held = true;
    CanvasModelState::handShown = false;
    return true;
}

// startObserving installs this on the application, so it runs before the receiver sees the event.
// Returning true stops the event there; Ctrl presses and clicks are only noted for the chord and
// travel on.
bool Coworker::eventFilter(QObject* watched, QEvent* event)
{
    // Each key event reaches the filter once per widget it passes through;
    // only the one sent to the window counts. The filter sees every object's
    // events, the web engine's own among them, so nothing is asked of the
    // object: it is only compared with the application's windows.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress) return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (std::none_of(windows.cbegin(), windows.cend(), [watched](const QWindow* w) { return w == watched; }))
        return false;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Control &&
            (key->nativeScanCode() == leftCtrl || key->nativeScanCode() == rightCtrl)) {
            // Ctrl itself is left out of the mask, as it is the key being reported.
            const bool others = key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
            const auto side = key->nativeScanCode() == leftCtrl ? SummonChord::Side::left : SummonChord::Side::right;
            if (m_chord.ctrl(side, event->type() == QEvent::KeyPress, others)) {
                auto* page = qobject_cast<PageTextView*>(QApplication::focusWidget());
                // Read before menus, the palette and sheets are closed below, since closing them
                // can move the keyboard focus. A caret is found only when there is a page, so page
                // is not null where openAtCaret uses it.
                const std::optional<int> caret = page ? SummonedCaret::emptyLine(*page) : std::nullopt;
                if (m_isOpen) {
                    // With the panel up, the chord closes it only when the field is empty; even a
                    // single space typed there keeps it open.
                    if (m_draft.isEmpty()) close();
                } else if (chordTaken && chordTaken()) {
                } else if (MoveDialog::shared().isOpen() || LinkDialog::shared().isOpen()) {
                    // A dialog waiting for an answer keeps the keyboard.
                } else {
                    // The panel comes up in front of everything else.
                    if (MenuCenter::shared().current()) MenuCenter::shared().close();
                    if (Palette::shared().isOpen()) Palette::shared().close();
                    if (closeSheets) closeSheets();
                    if (caret)
                        openAtCaret(*page, *caret);
                    else
                        open();
                }
            }
        } else {
            // The chord hears of the press first, because a key taken by either line below returns
            // early. Releases of other keys are not reported to it.
            if (event->type() == QEvent::KeyPress) m_chord.keyDown();
            // With the panel open routeSpace refuses a fresh press of Space, which then goes on to
            // handleKeyDown like other keys.
            if (key->key() == Qt::Key_Space && routeSpace(*key, watched)) return true;
            if (event->type() == QEvent::KeyPress && m_isOpen && handleKeyDown(*key)) return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        m_chord.mouseDown();
    }
    return false;
}

} // namespace corbelia
