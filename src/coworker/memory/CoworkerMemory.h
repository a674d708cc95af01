#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

namespace corbelia {

// The coworker's memory of the person, as the tool server offers it: the
// three memory tools and their handler. Until the memory store exists the
// memory is empty: nothing is found, kept or forgotten.
class CoworkerMemory : public QObject {
    Q_OBJECT
public:
    // The one memory, whose panel the coworker shows; main thread.
    static CoworkerMemory& shared();
    bool viewShown() const { return m_viewShown; }
    // Shows the memory panel with nothing edited or highlighted.
    void showView();
    void hideView();
    const std::optional<QString>& editing() const { return m_editing; }
    void setEditing(const std::optional<QString>& id);
    const std::optional<QString>& highlight() const { return m_highlight; }
    void setHighlight(const std::optional<QString>& id);

    // "memory_recall", "memory_save" and "memory_forget", in that order,
    // each with its name, description and argument schema; made once.
    static const QJsonArray& toolEntries();
    // The reply text of a memory tool, or none for a name that is not one.
    static std::optional<QString> callTool(const QString& name, const QJsonObject& arguments);

Q_SIGNALS:
    void viewShownChanged();
    void editingChanged();
    void highlightChanged();

private:
    CoworkerMemory() = default;
    bool m_viewShown = false;
    std::optional<QString> m_editing;
    std::optional<QString> m_highlight;
};

} // namespace corbelia
