/*
 * Composes the welcome page's markdown and puts it into the library once. makeHelloPage tries
 * three sources in order: the page named by the setting, an empty page left by an earlier attempt,
 * and a new page on a free spot. The last two are then filled with the text from
 * helloPageMarkdown, and the setting is written last, so it marks a finished page.
 */
#include "onboarding/WelcomePage.h"

#include "library/FreeSpot.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "pages/document/PageMarkdown.h"
#include "platform/PlatformWords.h"

namespace corbelia {

namespace {

const QString helloKey = QStringLiteral("onboarding.helloPage");
const QString helloTitle = QStringLiteral("Hello");

// Without a chosen use the step stays general; each use has its own opening paragraph.
QString firstStep(std::optional<Onboarding::Use> use)
{
    if (!use)
        return QStringLiteral("**Start with what you’re working on now.** Make a folder for it and drop in what you have.");
    switch (*use) {
    case Onboarding::Use::work:
        return QStringLiteral("**Start with a project.** Put its documents, links and meeting notes in one folder, and "
                              "open it with a double click.");
    case Onboarding::Use::school:
        return QStringLiteral("**Start with a subject.** Drop in its notes and past papers, then ask your coworker to "
                              "quiz you on them.");
    case Onboarding::Use::personal:
        return QStringLiteral("**Start with something you’re planning.** A trip, a move, a recipe collection: make a "
                              "folder and drop in what you have.");
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    return {};
}

// A top-level "Hello" page with no document: what a make that could not
// write its text leaves behind.
std::optional<Node> emptyHello(const Library& library)
{
    // Kind, title and icon must all match, so a page the user renamed or gave another icon is left
    // alone.
    for (const Node& node : library.children(std::nullopt))
        if (node.kind == NodeKind::page && !node.deletedAt && node.title == helloTitle && node.icon &&
            *node.icon == QStringLiteral("👋")) {
            const std::optional<QString> doc = library.pageDoc(node.id);
            // A missing document and one holding only white space both count as empty. A matching
            // page with real text is passed over and the search goes on.
            if (!doc || PageMarkdown::markdown(*doc).trimmed().isEmpty()) return node;
        }
    return std::nullopt;
}

} // namespace

QString helloPageMarkdown(const QString& name, std::optional<Onboarding::Use> use)
{
    QString text = QStringLiteral("> **Welcome to Corbelia");
    // A name of spaces only is treated as none, which leaves out the comma and gives "Welcome to
    // Corbelia!".
    const QString trimmed = Onboarding::trimmed(name);
    if (!trimmed.isEmpty()) text += QStringLiteral(", ") + trimmed;
    text += QStringLiteral(
        "!** Everything you work on, laid out where you can see it: your files, pages and websites side by side on "
        "one canvas. This page walks you through a few first steps. Tick each one off as you go.\n\n");
    text += firstStep(use);
    // The leading blank line closes the first-step paragraph, so the heading starts a block of its
    // own.
    text += QStringLiteral(
        "\n\n## Get going in a few steps\n\n"
        "- [ ] **Bring your files in.** Drag a file or a folder in from Finder. It stays where it is on your Mac, and "
        "changes you make there show up here.\n"
        "- [ ] **Make a page.** Press ⌘N, then type `/` to see every kind of block: to-dos, headings, tables, "
        "pictures.\n"
        "- [ ] **Find anything.** Press ⌘K and type a name, words from inside a file, or what a picture shows.\n"
        "- [ ] **Ask your coworker.** Press both ⌘ keys together, anywhere, and ask it to find, sort or write "
        "something.\n"
        "- [ ] **Look at two things at once.** ⌥-click a card to open it beside what you have open.\n"
        "- [ ] **Tidy up.** Drag cards into a folder, or onto Back to move them up a level.\n\n"
        "## Good to know\n\n"
        "- ⌘Z undoes almost anything, even after you quit.\n"
        "- Type `@` in a page, or in the Notes beside a picture or a website, to mention anything.\n"
        "- Give a page an emoji: point at its title and choose Add icon.");
    // The text above is written with Mac keys and terms, so it is converted as a whole once
    // complete.
    return platformWords(text);
}

std::optional<Node> makeHelloPage(Library& library, const QString& name, std::optional<Onboarding::Use> use,
                                  std::optional<QPointF> at)
{
    // The setting can outlive its page: if the node is gone or deleted, control falls through and
    // a page is made again.
    if (const std::optional<QString> id = LibrarySettings::setting(library, helloKey))
        if (const std::optional<Node> node = library.node(*id); node && !node->deletedAt) return node;

    // A reused page keeps its place; `at` matters only when a new one is made.
    std::optional<Node> node = emptyHello(library);
    if (!node) {
        // The folders just brought in start at the origin too: the page
        // never covers one of them.
        QList<Node> cards;
        // Deleted cards are left out so that they don't block a spot.
        for (const Node& card : library.children(std::nullopt))
            if (!card.deletedAt) cards.append(card);
        const QPointF spot = FreeSpot::find(cards, at.value_or(QPointF()), QSizeF(200, 248));
        node = library.newNode(NodeKind::page, helloTitle, std::nullopt, spot);
        if (!node) return std::nullopt;
        // The icon goes on before the text is written, because emptyHello needs it to recognise
        // the page if a later step fails.
        library.setIcon(node->id, QStringLiteral("👋"));
    }
    const std::optional<QString> doc = PageMarkdown::documentJSON(helloPageMarkdown(name, use));
    // The page is returned without its setting, so the next call can find it through emptyHello
    // and try again.
    if (!doc) return node;
    // The setting follows only a written page, so a failed save leaves no
    // pointer to an empty one.
    if (!library.savePage(node->id, *doc)) return library.node(node->id).value_or(*node);
    LibrarySettings::setSetting(library, helloKey, node->id);
    // Read again because the local copy predates the icon and the saved document; that copy serves
    // only if the lookup fails.
    return library.node(node->id).value_or(*node);
}

} // namespace corbelia
