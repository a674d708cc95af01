/*
 * Turns a failed save, or a file that can't be found, into the sentence shown to the user, with a
 * stock sentence where a failure brings no words of its own.
 */
#include "library/SaveState.h"

#include "platform/PlatformWords.h"

#include <QFileInfo>

namespace corbelia {

QString saveFailureSentence(const FileEdits::SaveFailure& failure)
{
    const QString fallback = QStringLiteral("Couldn’t save this file. Try again.");
    if (const auto* error = std::get_if<FileEdits::SaveError>(&failure))
        return error->errorDescription().value_or(fallback);
    if (std::holds_alternative<FileEdits::ChangedElsewhere>(failure)) return FileEdits::ChangedElsewhere::description();
    // Any kind not returned above must be OtherFailure, or std::get throws
    // std::bad_variant_access.
    const QString& what = std::get<FileEdits::OtherFailure>(failure).what;
    return what.isEmpty() ? fallback : what;
}

QString missingFileMessage(const QString& url)
{
    return platformWords(QStringLiteral("Can’t find “") + QFileInfo(url).fileName() +
                         QStringLiteral("” on this Mac. It may have been moved to the Trash or be on a disk that "
                                        "isn’t connected."));
}

} // namespace corbelia
