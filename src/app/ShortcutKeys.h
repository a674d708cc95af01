#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QObject>
#include <QStringList>
#include <array>
#include <map>
#include <optional>

class QKeyEvent;

namespace corbelia {

// The seven commands whose keys the user may change: their defaults, the
// user's changes and their stored form ("shortcutKeys"), the checks a new
// combination must pass, and the ways the rest of the window reads a
// combination. Main thread only.
class ShortcutKeys : public QObject {
    Q_OBJECT
public:
    enum class Command { search, newPage, newFolder, back, cleanUp, openBeside, rename };
    static constexpr std::array<Command, 7> allCommands = {Command::search,  Command::newPage,    Command::newFolder,
                                                           Command::back,    Command::cleanUp,    Command::openBeside,
                                                           Command::rename};
    static QString rawValue(Command command);
    static std::optional<Command> commandFromRawValue(const QString& raw);
    static QString title(Command command);

    // A key combination, the key named by its virtual key code (the stored
    // form keeps those codes).
    struct Combo {
        quint16 keyCode = 0;
        QString key;
        bool command = false;
        bool shift = false;
        bool option = false;
        bool control = false;

        static constexpr std::array<quint16, 2> returnKeys = {36, 76};
        bool operator==(const Combo& other) const;

        // One key cap per element, in this platform's words ("Ctrl", "K").
        QStringList symbols() const;
        QString keySymbol() const;
        // The menu key equivalent with its modifiers; none when the key cannot
        // be one.
        std::optional<QKeySequence> keyboardShortcut() const;
        bool matches(const QKeyEvent* event) const;
        bool hasCommandOrControl() const { return command || control; }
    };

    static ShortcutKeys& shared();

    static Combo defaultCombo(Command command);
    Combo combo(Command command) const;
    bool isChanged(Command command) const { return m_changed.count(command) > 0; }
    QString label(Command command) const;
    // The label of any combination, as `label` spells it.
    static QString label(const Combo& combo);

    std::optional<QString> problem(quint16 keyCode, const QString& key, bool command, bool shift, bool option,
                                   bool control, Command recording) const;
    void set(Command command, const std::optional<Combo>& combo);
    void resetAll();

    const std::optional<Command>& recording() const { return m_recording; }
    void setRecording(const std::optional<Command>& command);
    const std::map<Command, Combo>& changed() const { return m_changed; }

    // The menu bar hands over the stored data each time it rebuilds; new data
    // refreshes the menus on the next turn of the main queue.
    void noteStored(const std::optional<QByteArray>& data);
    static std::optional<QByteArray> storedData();

    // Re-reads the stored changes (a relaunch does this by making the shared
    // instance; tests call it to stand in for one).
    void load();

    // This platform's name of one modifier ("Ctrl").
    static QString modifierName(Qt::KeyboardModifier flag);

    // The function keys by key code, and the platform's own shortcuts.
    static std::optional<QString> keyName(quint16 keyCode);
    struct Reserved {
        Combo combo;
        QString name;
    };
    static const std::array<Reserved, 16>& macShortcuts();

    // The candidate of a key event: its key code, the key it types without
    // modifiers (lower-cased) and its four modifiers.
    static Combo comboFromEvent(const QKeyEvent* event);

Q_SIGNALS:
    void recordingChanged();
    void changedChanged();
    void menusNeedRefresh();

private:
    ShortcutKeys();
    void store();

    std::optional<Command> m_recording;
    std::map<Command, Combo> m_changed;
    std::optional<QByteArray> m_lastStored;
};

} // namespace corbelia
