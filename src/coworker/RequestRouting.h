#pragma once

#include "coworker/CoworkerThread.h"

#include <QString>
#include <optional>

namespace corbelia {

// How a request is taken before it goes out: a plain order to open one
// item by name, the query of the library search sent along with it, the
// block that carries the search's answers, and small talk, which never
// names a conversation. Pure functions.
namespace RequestRouting {

// The item name of an open order ("Open the budget." gives "the budget"),
// lower-cased; none when empty or longer than 120 characters.
std::optional<QString> openName(const QString& text);
// The search words of a find request ("Can you find me all the notes about
// GDP?" gives "notes about GDP").
QString searchQuery(const QString& text);
// The search's answers as the request carries them. A closing tag inside
// the answers (an item's own words) is broken so the block ends only once.
QString foundBlock(const QString& query, const QString& found);

bool isSmallTalk(const QString& text);
// Done, without an error, with an answer, and not small talk.
bool isSubstantialTurn(const CoworkerTurn& turn);

} // namespace RequestRouting

} // namespace corbelia
