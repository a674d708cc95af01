#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace corbelia {

// An undo manager with the semantics the edits expect: closures registered
// into groups, groups that open by themselves and close at the end of the
// event-loop turn (groupsByEvent), action names, a cap on levels, and undo and
// redo stacks where whatever an undo registers becomes the redo.
class UndoManager : public QObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    void registerUndo(std::function<void()> action);
    // The same with a target, by which removeAllActions(target) finds the
    // action again; the target is only compared, never used.
    void registerUndo(const void* target, std::function<void()> action);

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_level; }

    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool on) { m_groupsByEvent = on; }
    void setLevelsOfUndo(int levels); // 0 means no limit

    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }
    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration()
    {
        if (m_disabled > 0) --m_disabled;
    }

    void removeAllActions();
    // Drops the actions of one target from both stacks and the open group;
    // groups left empty leave their stack.
    void removeAllActions(const void* target);
    int undoCount() const { return static_cast<int>(m_undoStack.size()); }
    int redoCount() const { return static_cast<int>(m_redoStack.size()); }

    // Closes a group opened by registration right away instead of at the end
    // of the event-loop turn (what the run loop would do).
    void closeEventGroup();

Q_SIGNALS:
    void willCloseUndoGroup();
    void didCloseUndoGroup();
    void didUndo();
    void didRedo();
    void changed();

private:
    struct Action {
        const void* target = nullptr;
        std::function<void()> run;
    };
    struct Group {
        QString name;
        std::vector<Action> actions;
    };
    std::vector<std::unique_ptr<Group>>& targetStack();
    void trim(std::vector<std::unique_ptr<Group>>& stack);

    std::vector<std::unique_ptr<Group>> m_undoStack;
    std::vector<std::unique_ptr<Group>> m_redoStack;
    std::unique_ptr<Group> m_open; // the group being filled (level >= 1)
    int m_level = 0;
    bool m_autoOpened = false;
    bool m_groupsByEvent = true;
    int m_levels = 0;
    int m_disabled = 0;
    bool m_undoing = false;
    bool m_redoing = false;
};

} // namespace corbelia
