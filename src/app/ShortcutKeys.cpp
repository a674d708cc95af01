/*
 * Works out each command's keys by laying the user's changes over built-in defaults, and keeps
 * only those changes, as one JSON object in Defaults. combo() is the lookup behind labels and
 * conflict checks. problem() judges a candidate, but set() does not call it, so the caller must
 * check before setting. Keys are held as Mac virtual key codes, and KeyEvents translates between
 * them and Qt's keys. After a change the order is map, storage, signal, so a listener finds both
 * up to date.
 */
#include "app/ShortcutKeys.h"

#include "app/KeyEvents.h"
#include "platform/PlatformWords.h"
#include "platform/Defaults.h"
#include "platform/JSONWriter.h"
#include "updates/Analytics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTimer>

namespace corbelia {

namespace {

const QString kStoreKey = QStringLiteral("shortcutKeys");

// The flags fill Combo by position, so their order must stay that of its fields: command, shift,
// option, control. For example, make(45, "n", true, true) is command and shift with N.
ShortcutKeys::Combo make(quint16 code, const QString& key, bool command, bool shift = false, bool option = false,
                         bool control = false)
{
    return {code, key, command, shift, option, control};
}

// This platform's names of the modifiers, in its own order.
QStringList modifierNames(const KeyEvents::Modifiers& mods)
{
    const Qt::KeyboardModifiers flags = mods.qt();
    if (!flags) return {};
    // The A is a dummy key that gives Qt a whole sequence to spell: "Ctrl+Shift+A" splits into
    // three parts, and dropping the last leaves "Ctrl" and "Shift". This needs native text joined
    // by plus signs, as Qt writes it outside macOS.
    QStringList parts = QKeySequence(QKeyCombination(flags, Qt::Key_A)).toString(QKeySequence::NativeText).split(u'+');
    parts.removeLast();
    return parts;
}

// Decodes strictly: a missing or wrongly typed member gives no combination at all, with no default
// filled in.
std::optional<ShortcutKeys::Combo> comboFromJSON(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue code = o.value(QStringLiteral("keyCode"));
    const QJsonValue key = o.value(QStringLiteral("key"));
    if (!code.isDouble() || !key.isString()) return std::nullopt;
    const double n = code.toDouble();
    // The range is tested first, so the cast to int below is always defined. A fraction fails the
    // last test: 36.5 casts to 36, which differs.
    if (n < 0 || n > 65535 || n != static_cast<double>(static_cast<int>(n))) return std::nullopt;
    ShortcutKeys::Combo combo;
    combo.keyCode = static_cast<quint16>(n);
    combo.key = key.toString();
    bool* flags[] = {&combo.command, &combo.shift, &combo.option, &combo.control};
    const char* names[] = {"command", "shift", "option", "control"};
    for (int i = 0; i < 4; ++i) {
        // An absent flag reads as undefined, which is not a bool, so all four must be present. The
        // two arrays are paired by index and must keep the same order.
        const QJsonValue flag = o.value(QLatin1String(names[i]));
        if (!flag.isBool()) return std::nullopt;
        *flags[i] = flag.toBool();
    }
    return combo;
}

} // namespace

// These names are the member names of the stored JSON and are also sent to Analytics. Renaming one
// makes load() pass over the entries saved under the old name.
QString ShortcutKeys::rawValue(Command command)
{
    switch (command) {
    case Command::search: return QStringLiteral("search");
    case Command::newPage: return QStringLiteral("newPage");
    case Command::newFolder: return QStringLiteral("newFolder");
    case Command::back: return QStringLiteral("back");
    case Command::cleanUp: return QStringLiteral("cleanUp");
    case Command::openBeside: return QStringLiteral("openBeside");
    case Command::rename: return QStringLiteral("rename");
    }
    return {};
}

std::optional<ShortcutKeys::Command> ShortcutKeys::commandFromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps both directions in step. A command left out of
    // allCommands would be stored but never read back, and problem() and resetAll() would miss it
    // too.
    for (Command c : allCommands)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

QString ShortcutKeys::title(Command command)
{
    switch (command) {
    case Command::search: return QStringLiteral("Search");
    case Command::newPage: return QStringLiteral("New page");
    case Command::newFolder: return QStringLiteral("New folder");
    case Command::back: return QStringLiteral("Back");
    case Command::cleanUp: return QStringLiteral("Clean up");
    case Command::openBeside: return QStringLiteral("Open beside");
    case Command::rename: return QStringLiteral("Rename");
    }
    return {};
}

// Defaults are not stored, so a new value here reaches every user who has not changed that
// command. Rename has no typed text, so its label and menu key rest on the key code alone.
ShortcutKeys::Combo ShortcutKeys::defaultCombo(Command command)
{
    switch (command) {
    case Command::search: return make(40, QStringLiteral("k"), true);
    case Command::newPage: return make(45, QStringLiteral("n"), true);
    case Command::newFolder: return make(45, QStringLiteral("n"), true, true);
    case Command::back: return make(33, QStringLiteral("["), true);
    case Command::cleanUp: return make(18, QStringLiteral("1"), false, true);
    case Command::openBeside: return make(36, QStringLiteral("\r"), false, false, true);
    case Command::rename: return make(120, QString(), false);
    }
    return {};
}

QString ShortcutKeys::modifierName(Qt::KeyboardModifier flag)
{
    // The text before the first plus sign is the modifier: "Ctrl+A" gives "Ctrl".
    return QKeySequence(QKeyCombination(flag, Qt::Key_A)).toString(QKeySequence::NativeText).section(u'+', 0, 0);
}

// Knows only function keys. problem() uses an answer from here as leave to skip its demand for a
// modifier.
std::optional<QString> ShortcutKeys::keyName(quint16 keyCode)
{
    if (const auto n = KeyEvents::functionKeyNumber(keyCode)) return QStringLiteral("F") + QString::number(*n);
    return std::nullopt;
}

const std::array<ShortcutKeys::Reserved, 16>& ShortcutKeys::macShortcuts()
{
    // Each row stands for one exact set of modifiers, which is why Z appears twice, with and
    // without shift. The row count is part of the type and must change in the header as well.
    static const std::array<Reserved, 16> table = {{
        {make(12, QStringLiteral("q"), true), QStringLiteral("Quit")},
        {make(13, QStringLiteral("w"), true), QStringLiteral("Close")},
        {make(4, QStringLiteral("h"), true), QStringLiteral("Hide")},
        {make(46, QStringLiteral("m"), true), QStringLiteral("Minimize")},
        {make(43, QStringLiteral(","), true), QStringLiteral("Settings")},
        {make(8, QStringLiteral("c"), true), QStringLiteral("Copy")},
        {make(9, QStringLiteral("v"), true), QStringLiteral("Paste")},
        {make(7, QStringLiteral("x"), true), QStringLiteral("Cut")},
        {make(0, QStringLiteral("a"), true), QStringLiteral("Select All")},
        {make(6, QStringLiteral("z"), true), QStringLiteral("Undo")},
        {make(6, QStringLiteral("z"), true, true), QStringLiteral("Redo")},
        {make(3, QStringLiteral("f"), true), QStringLiteral("Find")},
        {make(1, QStringLiteral("s"), true), QStringLiteral("Save")},
        {make(30, QStringLiteral("]"), true), QStringLiteral("Forward")},
        {make(24, QStringLiteral("="), true), QStringLiteral("Zoom In")},
        {make(27, QStringLiteral("-"), true), QStringLiteral("Zoom Out")},
    }};
    return table;
}

// Compares the key code and modifiers but not the typed text, and counts codes 36 and 76 as one
// key. Option with 76 therefore equals the default of openBeside, which is option with 36.
bool ShortcutKeys::Combo::operator==(const Combo& other) const
{
    const auto isReturn = [](quint16 code) { return code == returnKeys[0] || code == returnKeys[1]; };
    const bool sameKey = keyCode == other.keyCode || (isReturn(keyCode) && isReturn(other.keyCode));
    return sameKey && command == other.command && shift == other.shift && option == other.option &&
           control == other.control;
}

QString ShortcutKeys::Combo::keySymbol() const
{
    // The typed text is withheld, so an answer here comes from the key code alone. Without one,
    // the text is the cap: "k" becomes "K".
    if (const auto qt = KeyEvents::qtKey(keyCode, QString())) return QKeySequence(*qt).toString(QKeySequence::NativeText);
    return key.toUpper();
}

QStringList ShortcutKeys::Combo::symbols() const
{
    QStringList caps = modifierNames({command, shift, option, control});
    const QString symbol = keySymbol();
    // A combination without a symbol yields only its modifiers, so label() does not end in a stray
    // plus sign.
    if (!symbol.isEmpty()) caps.append(symbol);
    return caps;
}

std::optional<QKeySequence> ShortcutKeys::Combo::keyboardShortcut() const
{
    const KeyEvents::Modifiers mods{command, shift, option, control};
    // Only the first typed character is offered, as a QKeyCombination holds a single key.
    const std::optional<int> qt = KeyEvents::qtKey(keyCode, key.left(1));
    if (!qt) return std::nullopt;
    return QKeySequence(QKeyCombination(mods.qt(), static_cast<Qt::Key>(*qt)));
}

bool ShortcutKeys::Combo::matches(const QKeyEvent* event) const
{
    // Key releases and shortcut overrides are QKeyEvents too, and would otherwise trigger the
    // command a second time.
    if (event->type() != QEvent::KeyPress) return false;
    const auto code = KeyEvents::macKeyCode(event);
    if (!code) return false;
    // A combination on 36 also answers to 76, but one on 76 answers only to 76, which is narrower
    // than operator==.
    if (*code != keyCode && !(keyCode == 36 && *code == 76)) return false;
    // The modifiers must be exactly these. With the defaults, command and shift with code 45
    // matches newFolder and not newPage, though both use that key.
    return KeyEvents::modifiers(event->modifiers()) == KeyEvents::Modifiers{command, shift, option, control};
}

ShortcutKeys::Combo ShortcutKeys::comboFromEvent(const QKeyEvent* event)
{
    const KeyEvents::Modifiers mods = KeyEvents::modifiers(event->modifiers());
    return {KeyEvents::macKeyCode(event).value_or(0), KeyEvents::keyIgnoringModifiers(event).toLower(),
            mods.command, mods.shift, mods.option, mods.control};
}

ShortcutKeys::ShortcutKeys()
{
    load();
}

ShortcutKeys& ShortcutKeys::shared()
{
    static ShortcutKeys* keys = new ShortcutKeys;
    return *keys;
}

// The map is emptied first, so each early return leaves every command on its default. No signal is
// emitted, so views that are already up are not told.
void ShortcutKeys::load()
{
    m_recording.reset();
    m_changed.clear();
    const std::optional<QByteArray> data = storedData();
    if (!data) return;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject()) return;
    std::map<Command, Combo> loaded;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Every member must decode, named for a command or not.
        const std::optional<Combo> combo = comboFromJSON(it.value());
        // Entries decoded so far sit in a local map and are dropped here, so one bad member
        // discards all the stored changes.
        if (!combo) return;
        // A sound entry under an unknown name is skipped, and is gone from storage after the next
        // store().
        if (const auto command = commandFromRawValue(it.key())) loaded[*command] = *combo;
    }
    m_changed = std::move(loaded);
}

std::optional<QByteArray> ShortcutKeys::storedData()
{
    const QVariant value = Defaults::shared().value(kStoreKey);
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

ShortcutKeys::Combo ShortcutKeys::combo(Command command) const
{
    const auto it = m_changed.find(command);
    return it != m_changed.end() ? it->second : defaultCombo(command);
}

QString ShortcutKeys::label(Command command) const
{
    return label(combo(command));
}

QString ShortcutKeys::label(const Combo& combo)
{
    return combo.symbols().join(u'+');
}

// Returns the message to show, or nothing when the candidate may be used. Missing modifiers are
// reported first, then a clash with a platform shortcut, then one with another command. For
// newPage, option with N fails the first check, command with Q the second, and command and shift
// with N the third while newFolder has its default.
std::optional<QString> ShortcutKeys::problem(quint16 keyCode, const QString& key, bool command, bool shift,
                                             bool option, bool control, Command recording) const
{
    const Combo candidate{keyCode, key, command, shift, option, control};
    if (!keyName(keyCode)) {
        // These three commands accept any one modifier, shift and option included, so shift with 1
        // is valid for cleanUp but not for search.
        const bool loose =
            recording == Command::cleanUp || recording == Command::openBeside || recording == Command::rename;
        if (loose && !(command || option || control || shift))
            return QStringLiteral("Hold ") + modifierName(Qt::ControlModifier) + QStringLiteral(", ") +
                   modifierName(Qt::AltModifier) + QStringLiteral(", ") + modifierName(Qt::MetaModifier) +
                   QStringLiteral(" or ") + modifierName(Qt::ShiftModifier) + QStringLiteral(" with the key");
        if (!loose && !(command || control))
            return QStringLiteral("Hold ") + modifierName(Qt::ControlModifier) + QStringLiteral(" or ") +
                   modifierName(Qt::MetaModifier) + QStringLiteral(" with the key");
    }
    const QString candidateLabel = label(candidate);
    for (const Reserved& reserved : macShortcuts())
        if (reserved.combo == candidate)
            return platformWords(candidateLabel + QStringLiteral(" is the Mac’s ") + reserved.name +
                                 QStringLiteral(". Press other keys."));
    for (Command other : allCommands) {
        // The command's own keys are no clash, so the user may enter the same combination again.
        if (other == recording) continue;
        // Compares with the keys in use, not the defaults, so a default that its command has given
        // up is free for another.
        if (combo(other) == candidate)
            return candidateLabel + QStringLiteral(" is already ") + title(other) +
                   QStringLiteral(". Press other keys.");
    }
    return std::nullopt;
}

void ShortcutKeys::set(Command command, const std::optional<Combo>& newCombo)
{
    // Choosing the default by hand counts as a reset, so the entry is erased and isChanged() turns
    // false. Equality is the loose one above: option with 76 also resets openBeside.
    const bool reset = !newCombo || *newCombo == defaultCombo(command);
    Analytics::shared().track(QStringLiteral("shortcut_changed"),
                              {{QStringLiteral("command"), rawValue(command)}, {QStringLiteral("reset"), reset}});
    bool changed;
    if (reset) {
        changed = m_changed.erase(command) > 0;
    } else {
        const auto it = m_changed.find(command);
        // Equality ignores the typed key, so compare it too.
        changed = it == m_changed.end() || !(it->second == *newCombo) || it->second.key != newCombo->key;
        // Written only after the old entry has been compared above, as this overwrites it.
        m_changed[command] = *newCombo;
    }
    // Saved before the signal, so a listener that reads storedData() gets the new state.
    store();
    if (changed) Q_EMIT changedChanged();
}

void ShortcutKeys::store()
{
    // With no changes left the stored value is removed rather than written as an empty object, so
    // storedData() returns nothing.
    if (m_changed.empty()) {
        Defaults::shared().remove(kStoreKey);
        return;
    }
    QJsonObject object;
    for (const auto& [command, c] : m_changed)
        object.insert(rawValue(command), QJsonObject{{QStringLiteral("keyCode"), c.keyCode},
                                                     {QStringLiteral("key"), c.key},
                                                     {QStringLiteral("command"), c.command},
                                                     {QStringLiteral("shift"), c.shift},
                                                     {QStringLiteral("option"), c.option},
                                                     {QStringLiteral("control"), c.control}});
    const std::optional<QByteArray> bytes = JSONWriter::data(object);
    // If encoding fails, the earlier stored data stays, while the change still holds in memory
    // until the next load().
    if (!bytes) return;
    Defaults::shared().set(kStoreKey, *bytes);
}

void ShortcutKeys::resetAll()
{
    // Each command goes through set(), so there is one tracked event and one save per command, and
    // a signal for each that had been changed.
    for (Command command : allCommands) set(command, std::nullopt);
}

void ShortcutKeys::setRecording(const std::optional<Command>& command)
{
    // Setting the same value again is silent. While a command is set here, Sheets::handleKey()
    // lets Escape through instead of closing the sheet; an empty value ends that.
    if (m_recording == command) return;
    m_recording = command;
    Q_EMIT recordingChanged();
}

void ShortcutKeys::noteStored(const std::optional<QByteArray>& data)
{
    // This stops a loop: the refresh asked for below rebuilds the menus, which hands the same data
    // in again and ends here.
    if (m_lastStored == data) return;
    m_lastStored = data;
    // Waiting for the event loop lets the rebuild that made this call finish before another is
    // asked for.
    QTimer::singleShot(0, this, [this] { Q_EMIT menusNeedRefresh(); });
}

} // namespace corbelia
