#include "coworker/tools/CoworkerMCP.h"

#include "coworker/memory/MemoryTools.h"

#include <utility>

namespace corbelia {

namespace {

using Properties = std::vector<std::pair<QString, QJsonObject>>;

QJsonObject type(const QString& name)
{
    return QJsonObject{{QStringLiteral("type"), name}};
}

QJsonObject described(QJsonObject schema, const QString& description)
{
    schema.insert(QStringLiteral("description"), description);
    return schema;
}

QJsonObject nullableString()
{
    return QJsonObject{{QStringLiteral("type"), QJsonArray{QStringLiteral("string"), QStringLiteral("null")}}};
}

QJsonObject integer(int minimum, std::optional<int> maximum = std::nullopt)
{
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("integer")}, {QStringLiteral("minimum"), minimum}};
    if (maximum) schema.insert(QStringLiteral("maximum"), *maximum);
    return schema;
}

QJsonObject stringEnum(const QStringList& values)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                       {QStringLiteral("enum"), QJsonArray::fromStringList(values)}};
}

QJsonObject stringArray(std::optional<int> minItems, int maxItems)
{
    QJsonObject schema{{QStringLiteral("type"), QStringLiteral("array")},
                       {QStringLiteral("items"), type(QStringLiteral("string"))},
                       {QStringLiteral("maxItems"), maxItems}};
    if (minItems) schema.insert(QStringLiteral("minItems"), *minItems);
    return schema;
}

QJsonObject objectSchema(const Properties& properties, const QStringList& required)
{
    QJsonObject props;
    for (const auto& [name, schema] : properties) props.insert(name, schema);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), props},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

QJsonObject tool(const QString& name, const QString& description, const Properties& properties,
                 const QStringList& required)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("description"), description},
                       {QStringLiteral("inputSchema"), objectSchema(properties, required)}};
}

QJsonArray buildCatalogue()
{
    const QJsonObject string = type(QStringLiteral("string"));
    const QJsonObject ids = stringArray(1, 200);
    const QJsonObject kind = stringEnum({QStringLiteral("page"), QStringLiteral("folder"), QStringLiteral("file"),
                                         QStringLiteral("link")});
    const QJsonObject colour = stringEnum({QStringLiteral("gray"), QStringLiteral("brown"), QStringLiteral("orange"),
                                           QStringLiteral("yellow"), QStringLiteral("green"), QStringLiteral("blue"),
                                           QStringLiteral("purple"), QStringLiteral("pink"), QStringLiteral("red")});
    QJsonArray tools{
        tool(QStringLiteral("search"),
             QStringLiteral("Search the space: items by name, then the passages inside pages, files (each PDF page, "
                            "slide, sheet), websites and pictures' words that best match, each with its page, ranked "
                            "by meaning as well as words. Put the topic in a few words (\"price elasticity of "
                            "demand\"); common words are ignored. Returns ids. Search before acting on anything the "
                            "person names; try another phrasing when the first finds nothing."),
             {{QStringLiteral("query"), string},
              {QStringLiteral("kind"), kind},
              {QStringLiteral("within"), described(string, QStringLiteral("Only inside this folder (and its subfolders)."))}},
             {QStringLiteral("query")}),
        tool(QStringLiteral("list"),
             QStringLiteral("List what is inside a folder (or the top level of the space when folderId is null), in "
                            "canvas order. A very full folder comes in parts: pass offset to continue."),
             {{QStringLiteral("folderId"), nullableString()}, {QStringLiteral("offset"), integer(0)}},
             {QStringLiteral("folderId")}),
        tool(QStringLiteral("read"),
             QStringLiteral("Read items: a page's text (markdown), a folder's contents, a saved website's notes and "
                            "text, or a file: its words (PDF, Word, slides, spreadsheet, code, text), with the pages "
                            "its words don't carry (a scan, a figure, a graph, handwriting) shown as pictures, a Word "
                            "file's pictures where they are in it, and a picture itself. Long items come in parts: "
                            "pass offset to continue. For a few pages of a long file, read_pages is quicker."),
             {{QStringLiteral("ids"), stringArray(1, 5)}, {QStringLiteral("offset"), integer(0)}},
             {QStringLiteral("ids")}),
        tool(QStringLiteral("read_pages"),
             QStringLiteral("Read pages of a file by number (from 1): a PDF's pages, a deck's slides, a Word file's "
                            "pictures; at most 10 at a time. Pages its words don't carry come as pictures too."),
             {{QStringLiteral("id"), string}, {QStringLiteral("from"), integer(1)}, {QStringLiteral("to"), integer(1)}},
             {QStringLiteral("id"), QStringLiteral("from")}),
        tool(QStringLiteral("look"),
             QStringLiteral("See an item as it looks: a page of a PDF or a slide of a deck (page from 1), a picture, "
                            "the first page of a Word or Excel file, or a part of a saved website (page 1 is its "
                            "top, 2 the next screenful). zoom shows one part close up, as [x, y, width, height] "
                            "fractions of the page from its top left (0 to 1): small print, a dense graph or "
                            "diagram, handwriting. Use it for a page you weren't shown as a picture, or to look "
                            "closer."),
             {{QStringLiteral("id"), string},
              {QStringLiteral("page"), integer(1)},
              {QStringLiteral("zoom"),
               QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                           {QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                                                                 {QStringLiteral("minimum"), 0},
                                                                 {QStringLiteral("maximum"), 1}}},
                           {QStringLiteral("minItems"), 4},
                           {QStringLiteral("maxItems"), 4}}}},
             {QStringLiteral("id")}),
        tool(QStringLiteral("see_screen"),
             QStringLiteral("See the person's window as it was when they opened you: what they were looking at, as "
                            "they saw it."),
             {}, {}),
        tool(QStringLiteral("recent"), QStringLiteral("What the person touched most recently in this space, newest first."),
             {{QStringLiteral("limit"), integer(1, 30)}}, {}),
        tool(QStringLiteral("find_in_trash"), QStringLiteral("Find trashed items by title (to restore them)."),
             {{QStringLiteral("query"), string}}, {QStringLiteral("query")}),
        tool(QStringLiteral("create_page"),
             QStringLiteral("Create a page with a markdown body. parentId: a folder id, null for the top level, or "
                            "omit for where the person is."),
             {{QStringLiteral("title"), string}, {QStringLiteral("markdown"), string}, {QStringLiteral("parentId"), nullableString()}},
             {QStringLiteral("title"), QStringLiteral("markdown")}),
        tool(QStringLiteral("create_folder"),
             QStringLiteral("Create a folder, and put items in it (ids) in the same step. parentId: a folder id, null "
                            "for the top level, or omit for where the person is."),
             {{QStringLiteral("title"), string},
              {QStringLiteral("parentId"), nullableString()},
              {QStringLiteral("color"), colour},
              {QStringLiteral("ids"), described(stringArray(std::nullopt, 200), QStringLiteral("Items to move into the new folder."))}},
             {QStringLiteral("title")}),
        tool(QStringLiteral("write_page"),
             QStringLiteral("Write to a page. mode replace: text becomes the whole body (keep what should stay; to "
                            "change only parts of it, edit_page is far quicker). append: text is added at the end. "
                            "prepend: text is added at the top, before what's there. at_caret: inserted at the empty "
                            "line the person opened you from (only when the context says there is a caret). text is "
                            "the markdown. A page open on screen is written through its editor, and the person "
                            "watches it being written."),
             {{QStringLiteral("id"), string},
              {QStringLiteral("mode"), stringEnum({QStringLiteral("replace"), QStringLiteral("append"),
                                                   QStringLiteral("prepend"), QStringLiteral("at_caret")})},
              {QStringLiteral("text"), described(string, QStringLiteral("The markdown to write."))}},
             {QStringLiteral("id"), QStringLiteral("mode"), QStringLiteral("text")}),
        tool(QStringLiteral("edit_page"),
             QStringLiteral("Change parts of a page in place, everything else left exactly as it is: each edit's old "
                            "is words copied exactly from the page as you read it (enough of them to be found only "
                            "once), new is the markdown that goes there instead (empty to remove them). Edits apply "
                            "in order. To fill in blanks, or fix or add a few lines, it's far quicker than writing a "
                            "long page out again."),
             {{QStringLiteral("id"), string},
              {QStringLiteral("edits"),
               QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                           {QStringLiteral("minItems"), 1},
                           {QStringLiteral("maxItems"), 40},
                           {QStringLiteral("items"), objectSchema({{QStringLiteral("old"), string}, {QStringLiteral("new"), string}},
                                                                  {QStringLiteral("old"), QStringLiteral("new")})}}}},
             {QStringLiteral("id"), QStringLiteral("edits")}),
        tool(QStringLiteral("rename"), QStringLiteral("Rename an item."),
             {{QStringLiteral("id"), string}, {QStringLiteral("title"), string}}, {QStringLiteral("id"), QStringLiteral("title")}),
        tool(QStringLiteral("move"), QStringLiteral("Move items into a folder (toFolderId), or to the top level (null)."),
             {{QStringLiteral("ids"), ids}, {QStringLiteral("toFolderId"), nullableString()}},
             {QStringLiteral("ids"), QStringLiteral("toFolderId")}),
        tool(QStringLiteral("set_color"), QStringLiteral("Set the colour of folders (cards of other kinds ignore it)."),
             {{QStringLiteral("ids"), ids}, {QStringLiteral("color"), colour}}, {QStringLiteral("ids"), QStringLiteral("color")}),
        tool(QStringLiteral("arrange"),
             QStringLiteral("Lay cards out in a tidy grid on their canvas, in the order given (sort them first: by "
                            "date, name, type, topic). All ids must share one folder."),
             {{QStringLiteral("ids"), ids}, {QStringLiteral("columns"), integer(1, 12)}}, {QStringLiteral("ids")}),
        tool(QStringLiteral("trash"),
             QStringLiteral("Move items (and everything inside them) to the Trash. Recoverable."),
             {{QStringLiteral("ids"), ids}}, {QStringLiteral("ids")}),
        tool(QStringLiteral("restore"), QStringLiteral("Bring trashed items back (ids from find_in_trash)."),
             {{QStringLiteral("ids"), ids}}, {QStringLiteral("ids")}),
        tool(QStringLiteral("set_link_notes"),
             QStringLiteral("Write the Notes of a saved website or a picture (shown beside it when it's open). append "
                            "adds after what's there; replace writes them anew (read them first and keep what should "
                            "stay). Plain text: short paragraphs or \"- \" lines, no headings; name an item as "
                            "[@Name](node:ID) to mention it."),
             {{QStringLiteral("id"), string},
              {QStringLiteral("notes"), string},
              {QStringLiteral("mode"), stringEnum({QStringLiteral("append"), QStringLiteral("replace")})}},
             {QStringLiteral("id"), QStringLiteral("notes"), QStringLiteral("mode")}),
        tool(QStringLiteral("make_fan"),
             QStringLiteral("Stack a few cards (pages, files, websites; not folders) from one folder into a fan: "
                            "loosely together on the canvas, spread out with a click. Lighter than a folder; use it "
                            "when they ask to stack, group loosely or keep things together."),
             {{QStringLiteral("ids"), stringArray(2, 12)}, {QStringLiteral("title"), string}}, {QStringLiteral("ids")}),
        tool(QStringLiteral("save_link"),
             QStringLiteral("Save a web address as a link card. parentId: a folder, null for the top level, or omit "
                            "for where the person is."),
             {{QStringLiteral("url"), string}, {QStringLiteral("parentId"), nullableString()}}, {QStringLiteral("url")}),
        tool(QStringLiteral("open"),
             QStringLiteral("Open an item for the person: in the main view, or beside what they're looking at "
                            "(beside: true) to keep both in view."),
             {{QStringLiteral("id"), string}, {QStringLiteral("beside"), type(QStringLiteral("boolean"))}},
             {QStringLiteral("id")}),
        tool(QStringLiteral("select"),
             QStringLiteral("Select cards on the canvas the person is looking at, to point items out."),
             {{QStringLiteral("ids"), ids}}, {QStringLiteral("ids")}),
    };
    for (const QJsonValue& entry : MemoryTools::tools()) tools.append(entry);
    return tools;
}

} // namespace

const QJsonArray& CoworkerMCP::toolCatalogue()
{
    static const QJsonArray catalogue = buildCatalogue();
    return catalogue;
}

} // namespace corbelia
