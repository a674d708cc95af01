/*
 * Builds first-run page text from counts, folder names and the scan's result, keeping no state
 * between calls. Numbers pass through count and name lists through list, so digits and separators
 * follow the default QLocale, while the words around them are fixed English. review picks its
 * title by case and then appends whole sentences to one subtitle.
 */
#include "onboarding/ReviewText.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace corbelia::ReviewText {

namespace {

// Singular for exactly 1, so 0 reads "0 files".
QString files(int n)
{
    return n == 1 ? QStringLiteral("file") : QStringLiteral("files");
}

} // namespace

QString count(int n)
{
    return QLocale().toString(n);
}

QString list(const QStringList& names)
{
    return QLocale().createSeparatedList(names);
}

Heading review(const std::optional<MacScan::Proposal>& proposal, int roots, const Onboarding::IntoExisting& into)
{
    const QString folderWord = roots == 1 ? QStringLiteral("that folder") : QStringLiteral("those folders");
    // A missing proposal counts as zero files already held, so it ends in the "Nothing to bring
    // in" case below.
    const int already = proposal ? proposal->already : 0;
    if (!proposal || proposal->folders.isEmpty()) {
        if (already == 0)
            return {QStringLiteral("Nothing to bring in"),
                    QStringLiteral("Corbelia looks for documents, PDFs, slides, sheets, pictures and notes, and found "
                                   "none in ") +
                        folderWord + QStringLiteral(". You can start fresh and add things as you go.")};
        if (already == 1)
            return {QStringLiteral("Already in your library"),
                    QStringLiteral("The file found in ") + folderWord +
                        QStringLiteral(" is in your library already, so there’s nothing new to add.")};
        return {QStringLiteral("Already in your library"),
                QStringLiteral("The ") + count(already) + QStringLiteral(" files found in ") + folderWord +
                    QStringLiteral(" are in your library already, so there’s nothing new to add.")};
    }
    // One folder without a target is enough to turn this off; it then changes both the title and
    // the end of the subtitle.
    bool allInto = true;
    for (const MacScan::Proposal::Folder& folder : proposal->folders)
        if (!folder.into) allInto = false;
    Heading out;
    out.title = allInto ? QStringLiteral("New files to add") : QStringLiteral("Here’s a first layout");
    // With nothing going into existing folders the subtitle reports the files looked at, otherwise
    // only the files that go into them.
    if (into.files == 0) {
        out.subtitle = count(proposal->looked) + u' ' + files(proposal->looked) +
                       QStringLiteral(" looked at. Untick what you’d rather leave out.");
    } else {
        QStringList quoted;
        for (const QString& name : into.names) quoted.append(u'“' + name + u'”');
        out.subtitle = count(into.files) + QStringLiteral(" new ") + files(into.files) + QStringLiteral(" will go into ") +
                       list(quoted) + (allInto ? QStringLiteral(".") : QStringLiteral(", and the rest into a new layout."));
    }
    // Each added sentence starts with a space because the subtitle so far already ends with a full
    // stop. Zero adds nothing.
    if (already == 1)
        out.subtitle += QStringLiteral(" The one already in your library isn’t listed.");
    else if (already > 1)
        out.subtitle += QStringLiteral(" The ") + count(already) + QStringLiteral(" already in your library aren’t listed.");
    if (!proposal->cut.isEmpty()) {
        const bool one = proposal->cut.size() == 1;
        // count groups the digits, so an English locale shows "5,000". The pronouns follow the
        // number of cut folders, not of files.
        out.subtitle += QStringLiteral(" Only the first ") + count(5000) + QStringLiteral(" files in ") + list(proposal->cut) +
                        QStringLiteral(" are here: drag ") + (one ? QStringLiteral("the folder") : QStringLiteral("those folders")) +
                        QStringLiteral(" onto the canvas later to add all of ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
                        u'.';
    }
    return out;
}

QString looking(int looked, const QStringList& roots)
{
    QStringList names;
    // cleanPath drops a trailing slash first; without it fileName would return an empty name for
    // "/a/Documents/".
    for (const QString& root : roots) names.append(QFileInfo(QDir::cleanPath(root)).fileName());
    return count(looked) + u' ' + files(looked) + QStringLiteral(" looked at in ") + list(names) + u'.';
}

QString addTitle(int n)
{
    if (n == 0) return QStringLiteral("Add files");
    return QStringLiteral("Add ") + count(n) + u' ' + files(n);
}

} // namespace corbelia::ReviewText
