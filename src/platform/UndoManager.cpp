/*
 * Records closures into an open group and moves finished groups between an undo and a redo stack.
 * Registration opens a group if needed, and closing the outermost level pushes it onto the stack
 * that targetStack() picks. Undo and redo take a group off one stack and run it inside a fresh
 * group, so what its closures register lands on the opposite stack. The m_undoing and m_redoing
 * flags steer that choice and also block nested undo or redo.
 */
#include "platform/UndoManager.h"

#include <QTimer>

namespace corbelia {

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
}

UndoManager::~UndoManager() = default;

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = levels < 0 ? 0 : levels;
    trim(m_undoStack);
    trim(m_redoStack);
}

void UndoManager::trim(std::vector<std::unique_ptr<Group>>& stack)
{
    // Zero means no limit. Otherwise the oldest groups go first: with a limit of 3 and five
    // groups, the front two are erased.
    if (m_levels <= 0) return;
    while (static_cast<int>(stack.size()) > m_levels) stack.erase(stack.begin());
}

std::vector<std::unique_ptr<UndoManager::Group>>& UndoManager::targetStack()
{
    return m_undoing ? m_redoStack : m_undoStack;
}

void UndoManager::registerUndo(std::function<void()> action)
{
    registerUndo(nullptr, std::move(action));
}

void UndoManager::registerUndo(const void* target, std::function<void()> action)
{
    if (m_disabled > 0 || !action) return;
    if (m_level == 0) {
        if (!m_groupsByEvent) return; // no open group: nothing to record into
        beginUndoGrouping();
        m_autoOpened = true;
        // The group closes when control returns to the event loop.
        QTimer::singleShot(0, this, [this] {
            // The group may already be gone by now, closed by undo() or dropped by
            // removeAllActions(), hence the check.
            if (m_autoOpened) closeEventGroup();
        });
    }
    // A new edit makes the old redo steps invalid. While undoing or redoing the stack must
    // survive, since the remaining steps are still wanted.
    if (!m_undoing && !m_redoing) m_redoStack.clear();
    m_open->actions.push_back({target, std::move(action)});
}

void UndoManager::closeEventGroup()
{
    if (!m_autoOpened) return;
    m_autoOpened = false;
    while (m_level > 0) endUndoGrouping();
}

void UndoManager::beginUndoGrouping()
{
    if (m_level == 0) m_open = std::make_unique<Group>();
    ++m_level;
}

void UndoManager::endUndoGrouping()
{
    if (m_level == 0) return;
    // Sent while the group is still open, so a listener can still register actions into it.
    if (m_level == 1) Q_EMIT willCloseUndoGroup();
    --m_level;
    if (m_level > 0) return;
    std::unique_ptr<Group> group = std::move(m_open);
    // A group without actions is discarded, so it never becomes an undo step that does nothing;
    // the closing signals still go out.
    if (group && !group->actions.empty()) {
        auto& stack = targetStack();
        stack.push_back(std::move(group));
        trim(stack);
    }
    Q_EMIT didCloseUndoGroup();
    Q_EMIT changed();
}

void UndoManager::setActionName(const QString& name)
{
    if (m_open) {
        m_open->name = name;
    } else {
        auto& stack = targetStack();
        if (!stack.empty()) stack.back()->name = name;
    }
    Q_EMIT changed();
}

QString UndoManager::undoActionName() const
{
    // A group being filled is the next undo already.
    if (m_open && !m_open->actions.empty() && !m_undoing && !m_redoing) return m_open->name;
    return m_undoStack.empty() ? QString() : m_undoStack.back()->name;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back()->name;
}

bool UndoManager::canUndo() const
{
    // A group opened by hand does not count, because undo() refuses to run while one is open; an
    // automatic one is closed by undo() first.
    return !m_undoStack.empty() || (m_open && !m_open->actions.empty() && m_autoOpened);
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    if (m_autoOpened && m_level == 1) closeEventGroup();
    if (m_level > 0 || m_undoStack.empty() || m_undoing || m_redoing) return;
    std::unique_ptr<Group> group = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    m_undoing = true;
    beginUndoGrouping();
    m_open->name = group->name;
    // Newest first, so each closure meets the state it was registered in. Actions A, B run as B,
    // A; their inverses are recorded in that order, and redo reverses them again to A, B.
    for (auto it = group->actions.rbegin(); it != group->actions.rend(); ++it) it->run();
    // Must come before m_undoing is cleared, as targetStack() reads the flag to send this group to
    // the redo stack.
    endUndoGrouping();
    m_undoing = false;
    Q_EMIT didUndo();
    Q_EMIT changed();
}

void UndoManager::redo()
{
    if (m_autoOpened && m_level == 1) closeEventGroup();
    if (m_level > 0 || m_redoStack.empty() || m_undoing || m_redoing) return;
    std::unique_ptr<Group> group = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    m_redoing = true;
    beginUndoGrouping();
    m_open->name = group->name;
    for (auto it = group->actions.rbegin(); it != group->actions.rend(); ++it) it->run();
    endUndoGrouping();
    m_redoing = false;
    Q_EMIT didRedo();
    Q_EMIT changed();
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.reset();
    m_level = 0;
    m_autoOpened = false;
    Q_EMIT changed();
}

void UndoManager::removeAllActions(const void* target)
{
    const auto drop = [target](std::vector<Action>& actions) {
        std::erase_if(actions, [target](const Action& a) { return a.target == target; });
    };
    for (auto* stack : {&m_undoStack, &m_redoStack}) {
        for (auto& group : *stack) drop(group->actions);
        std::erase_if(*stack, [](const std::unique_ptr<Group>& g) { return g->actions.empty(); });
    }
    // The open group stays even when emptied, because m_level still counts it; endUndoGrouping()
    // discards it if nothing more is added.
    if (m_open) drop(m_open->actions);
    Q_EMIT changed();
}

} // namespace corbelia
