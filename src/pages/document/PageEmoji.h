#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace corbelia {

// The emoji a page can take as its icon: eight groups in display order, one
// flat list, a lowercased name for each (what the icon picker searches),
// the test of one emoji, and the recent emoji kept in the user defaults.
// The tables are made once, on first use, and never change.
namespace PageEmoji {

struct Group {
    QString id;
    QStringList emoji;
};

const std::vector<Group>& groups();
// Every emoji once, group after group.
const QStringList& all();
const QHash<QString, QString>& names();

// Exactly one character that is an emoji: one whose first scalar shows as
// an emoji by default, or one of two or more scalars starting with an emoji
// scalar (a heart with its emoji selector, a keycap).
bool isEmoji(const QString& text);
// "grinning face"; a flag of two region letters is named "france fr flag".
QString name(const QString& emoji);
// The text split into its characters (extended grapheme clusters).
QStringList characters(const QString& text);

// The recent emoji, newest first, as stored (only the entries that are emoji).
QStringList recent();
// Records a picked emoji as the newest recent one: at most 16 are kept.
void noteRecent(const QString& text);
inline constexpr int recentLimit = 16;
inline constexpr char recentKey[] = "pageIcons.recentEmoji";

} // namespace PageEmoji

} // namespace corbelia
