#pragma once

#include "library/Block.h"

#include <QList>
#include <QString>
#include <optional>

namespace corbelia {

// The block commands a "/" offers in page text and table cells, and their
// filter by the text typed after the slash. Pure.
struct SlashCommand {
    QString title; // also the row's id
    QString icon;
    std::optional<QString> hint;
    QString keywords;
    std::optional<Block> kind; // none: a table
};

const QList<SlashCommand>& slashCommands();
// The commands for a query (already lower-cased): title prefixes first,
// then word prefixes, then single words found anywhere; ties in table order.
QList<SlashCommand> slashRows(const QString& query);

} // namespace corbelia
