/*
 * Rewords text in two passes: platformWords replaces whole phrases from a table, then hands the
 * result to keyWords, which spells out the shortcut glyphs that remain. keyWords also works alone,
 * for text that holds only shortcuts.
 */
#include "platform/PlatformWords.h"

#include <QList>
#include <QRegularExpression>
#include <utility>

namespace corbelia {

QString platformWords(const QString& text)
{
    // Order matters, as each pair is applied to what the earlier ones left. Longer phrases stand
    // before the shorter ones they contain: were "Finder" replaced first, "Finder’s version" would
    // become "Files’s version" and its own entry would never match.
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("in your Mac’s Keychain"), QStringLiteral("in your desktop’s keyring")},
        {QStringLiteral("in your Keychain"), QStringLiteral("in your keyring")},
        {QStringLiteral("Use Finder’s Version"), QStringLiteral("Use the Version in Files")},
        {QStringLiteral("Show in Finder"), QStringLiteral("Show in Files")},
        {QStringLiteral("open it from Finder"), QStringLiteral("open it from Files")},
        {QStringLiteral("in Finder’s Get Info"), QStringLiteral("in its Properties in Files")},
        {QStringLiteral("Finder’s version"), QStringLiteral("the version in Files")},
        {QStringLiteral("in Finder"), QStringLiteral("in Files")},
        {QStringLiteral("Finder"), QStringLiteral("Files")},
        {QStringLiteral("from iCloud"), QStringLiteral("from the cloud")},
        {QStringLiteral("in iCloud"), QStringLiteral("in the cloud")},
        {QStringLiteral("a Mac app"), QStringLiteral("a desktop app")},
        {QStringLiteral("both ⌘ keys"), QStringLiteral("both Ctrl keys")},
        {QStringLiteral("Open Terminal"), QStringLiteral("Open a terminal")},
        {QStringLiteral("in Terminal"), QStringLiteral("in a terminal")},
        {QStringLiteral("the Mac"), QStringLiteral("this computer")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("This Mac"), QStringLiteral("This computer")},
        {QStringLiteral("your Mac"), QStringLiteral("your computer")},
        {QStringLiteral("⌘ + scroll"), QStringLiteral("Ctrl + scroll")},
        {QStringLiteral("⌘-click"), QStringLiteral("Ctrl-click")},
        {QStringLiteral("⌥-click"), QStringLiteral("Alt-click")},
    };
    QString out = text;
    for (const auto& [from, to] : table) out.replace(from, to);
    // Glyphs followed by a space, "+" or "-" are not matched by keyWords, which is why "⌘-click"
    // and "⌘ + scroll" have entries in the table.
    return keyWords(out);
}

QString keyWords(const QString& text)
{
    // A run of modifier glyphs (⌃⌘⌥⇧) and the key they hold.
    static const QRegularExpression run(QStringLiteral("([⌃⌘⌥⇧]+)([^\\s+\\-⌃⌘⌥⇧])"));
    // This platform's modifier words, in the order its shortcut labels use.
    static const QList<std::pair<QChar, QString>> modifiers = {
        {u'⌃', QStringLiteral("Meta")},
        {u'⌘', QStringLiteral("Ctrl")},
        {u'⌥', QStringLiteral("Alt")},
        {u'⇧', QStringLiteral("Shift")},
    };
    static const QList<std::pair<QChar, QString>> keys = {
        {u'⏎', QStringLiteral("Return")}, {u'↩', QStringLiteral("Return")}, {u'⌫', QStringLiteral("Backspace")},
        {u'⌦', QStringLiteral("Del")},    {u'⎋', QStringLiteral("Esc")},    {u'⇥', QStringLiteral("Tab")},
        {u'←', QStringLiteral("Left")},   {u'→', QStringLiteral("Right")},  {u'↑', QStringLiteral("Up")},
        {u'↓', QStringLiteral("Down")},
    };
    // A label that is one key alone ("⌫" beside Move to Trash) names it too;
    // the same glyph within other text (an arrow in a sentence) stays.
    if (text.size() == 1)
        for (const auto& [glyph, word] : keys)
            if (text.front() == glyph) return word;
    if (!run.match(text).hasMatch()) return text;
    QString out;
    qsizetype from = 0;
    // For "Press ⇧⌘G now" the match spans 6 to 9: "Press " is copied, "Ctrl+Shift+G" is added, and
    // `from` becomes 9, so " now" is left for the return.
    for (auto it = run.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        QStringList words;
        // Walking the table and not the text sets the order of the words, and names a repeated
        // glyph once.
        for (const auto& [glyph, word] : modifiers)
            if (m.captured(1).contains(glyph)) words.append(word);
        // One character is taken as the key; in "⌘F5" that is F, and the 5 is copied as plain text
        // after it, giving "Ctrl+F5".
        QString key = m.captured(2).toUpper();
        // After a hit `key` is a whole word, which equals no other glyph, so the loop can run on.
        for (const auto& [glyph, word] : keys)
            if (key == glyph) key = word;
        words.append(key);
        out += words.join(u'+');
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

} // namespace corbelia
