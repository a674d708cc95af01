/*
 * Maps an item to the view that shows it, from its preview kind, the extension of its file and a
 * few flags. The tests in route return at the first match, so moving one changes the outcome for
 * files that match several. No decision is remembered here: the extension sets are constant, and
 * the caller passes the last width decision back in.
 */
#include "viewers/screen/ViewerRoutes.h"

#include "platform/PreviewKind.h"
#include "viewers/documents/QuickLookConversion.h"

#include <QFileInfo>
#include <QSet>

namespace corbelia {

namespace {

// Takes what follows the last dot, in lower case: “Notes.v2.DOCX” gives “docx”. No path gives an
// empty string, which is in none of the sets below.
QString extensionOf(const std::optional<QString>& url)
{
    return url ? QFileInfo(*url).suffix().toLower() : QString();
}

const QSet<QString>& presentationExtensions()
{
    static const QSet<QString> set{QStringLiteral("pptx"), QStringLiteral("ppt"),  QStringLiteral("pps"),
                                   QStringLiteral("ppsx"), QStringLiteral("potx"), QStringLiteral("odp"),
                                   QStringLiteral("key")};
    return set;
}

// Documents the paged preview shows.
const QSet<QString>& pagedExtensions()
{
    static const QSet<QString> set{QStringLiteral("docx"),  QStringLiteral("doc"), QStringLiteral("dot"),
                                   QStringLiteral("rtf"),   QStringLiteral("odt"), QStringLiteral("pages"),
                                   QStringLiteral("pptx"),  QStringLiteral("ppt"), QStringLiteral("pps"),
                                   QStringLiteral("key")};
    return set;
}

// Documents our own reflowing view draws, shown so when the screen is narrow.
const QSet<QString>& reflowedExtensions()
{
    static const QSet<QString> set{QStringLiteral("docx"), QStringLiteral("rtf"), QStringLiteral("odt"),
                                   QStringLiteral("odp"), QStringLiteral("pptx")};
    return set;
}

} // namespace

ViewerRoute ViewerRoutes::route(const Node& node, const std::optional<QString>& url, bool missing, bool editing,
                                bool findPending, bool narrowDocument)
{
    if (!url) return ViewerRoute::notOnThisComputer;
    const int kind = previewKind(node.title, node.mime);
    // Tested before missing, so an item being edited keeps its editor when its file can't be
    // found. Markdown and plain text are left out and go on to the tests below.
    if (editing && kind != PreviewKind::markdown && kind != PreviewKind::text) return ViewerRoute::editor;
    if (missing) return ViewerRoute::missing;
    const QString extension = extensionOf(url);
    // The extension decides here, before the kind. With a phrase to find, a presentation goes on
    // to the switch instead.
    if (presentationExtensions().contains(extension) && !findPending) return ViewerRoute::slides;
    switch (kind) {
    case PreviewKind::pdf:
        return ViewerRoute::pdf;
    case PreviewKind::picture:
        return ViewerRoute::picture;
    // On a narrow screen a docx, which is in both sets, turns to the reflowed document, while a
    // doc, which is not in the reflowed set, stays paged. A phrase to find sends both to document.
    case PreviewKind::docx:
    case PreviewKind::document:
        // Paged while there is room and no phrase to find; reflowed otherwise.
        if (!findPending && pagedExtensions().contains(extension) &&
            !(narrowDocument && reflowedExtensions().contains(extension)))
            return ViewerRoute::quickLookDocument;
        return ViewerRoute::document;
    case PreviewKind::spreadsheet:
        // One kind splits three ways by extension: xls gets the paged preview, xlsb and ods get
        // none, and the rest get the spreadsheet view.
        if (extension == QLatin1String("xls")) return ViewerRoute::quickLookDocument;
        if (extension == QLatin1String("xlsb") || extension == QLatin1String("ods")) return ViewerRoute::noPreview;
        return ViewerRoute::spreadsheet;
    case PreviewKind::markdown:
    case PreviewKind::text:
        return ViewerRoute::text;
    case PreviewKind::video:
    case PreviewKind::audio:
        return ViewerRoute::media;
    default:
        break;
    }
    // Reached by kinds the switch does not name; neither the phrase nor the width counts from here
    // on.
    if (extension == QLatin1String("doc") || extension == QLatin1String("dot")) return ViewerRoute::quickLookDocument;
    static const QSet<QString> quickLook{QStringLiteral("ppt"), QStringLiteral("pps"),   QStringLiteral("xls"),
                                         QStringLiteral("pages"), QStringLiteral("key"), QStringLiteral("numbers")};
    if (quickLook.contains(extension)) return ViewerRoute::quickLook;
    return ViewerRoute::noPreview;
}

bool ViewerRoutes::documentNarrow(double width, std::optional<bool> last, bool resizing)
{
    if (resizing && last) return *last;
    // The limit depends on the last answer, so a width near one edge doesn't flip the view back
    // and forth. At 740 a narrow screen stays narrow and a wide one stays wide; with no last
    // answer 740 counts as wide. The tiny excess makes exactly 726, or 759 when narrow, still
    // count as narrow.
    return width < (last.value_or(false) ? 759.0000000000001 : 726.0000000000001);
}

bool ViewerRoutes::reflowsDocuments(bool narrow)
{
    // Paged documents come from the office converter: without one our own
    // view shows them at any width.
    return narrow || QuickLookConversion::converter().isEmpty();
}

bool ViewerRoutes::paged(const std::optional<QString>& url)
{
    // The extension alone decides, so a pptx counts as paged even though route prefers slides for
    // it.
    return pagedExtensions().contains(extensionOf(url));
}

std::optional<QColor> ViewerRoutes::topRoomGround(ViewerRoute route, const QColor& ground)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // out a new route that has no ground yet.
    switch (route) {
    case ViewerRoute::pdf:
    case ViewerRoute::document:
    case ViewerRoute::picture:
    case ViewerRoute::slides:
    case ViewerRoute::quickLookDocument:
        return std::nullopt;
    case ViewerRoute::missing:
    case ViewerRoute::noPreview:
    case ViewerRoute::quickLook:
        return QColor(Qt::white);
    case ViewerRoute::media:
        return QColor(244, 244, 247);
    case ViewerRoute::notOnThisComputer:
    case ViewerRoute::cloud:
    case ViewerRoute::editor:
    case ViewerRoute::spreadsheet:
    case ViewerRoute::text:
        return ground;
    }
    return ground;
}

} // namespace corbelia
