/*
 * Turns the state of one page into menu entries and runs the action picked from them. open()
 * stores the library and page, clears the query and copy mark, counts the words and hands
 * entries() to MenuCenter. Entries come from actions(), which reads the live text view and the
 * page settings anew at each call, so whatever changes the query, the copy mark or a setting calls
 * refresh() afterwards to be seen. Copying, duplicating and exporting start from the text view's
 * content, while the title comes from the library.
 */
#include "pages/tools/PageMenu.h"

#include "interface/MenuCenter.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageExport.h"
#include "pages/document/PageHTMLExport.h"
#include "pages/tools/PageMenuViews.h"
#include "pages/document/PagePaste.h"
#include "pages/editor/PageTextView.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QTextDocument>

namespace corbelia {

namespace {

// The standard font leaves the switch and takes the label below it, so a value without a case also
// reads "Default".
QString fontLabel(PageSettings::Font font)
{
    switch (font) {
    case PageSettings::Font::serif: return QStringLiteral("Serif");
    case PageSettings::Font::mono: return QStringLiteral("Mono");
    case PageSettings::Font::standard: break;
    }
    return QStringLiteral("Default");
}

// One sentence on a failed write of `path`, naming the file.
QString writeFailureText(QFileDevice::FileError error, const QString& path)
{
    // The checks run from the most specific cause to the least: the reported error, then a missing
    // folder, then missing write permission, then a general sentence.
    const QFileInfo file(path);
    const QString name = file.fileName();
    if (error == QFileDevice::ResourceError)
        return QStringLiteral("There isn’t enough space on the disk to save “") + name +
               QStringLiteral("”. Free up some space, then try again.");
    if (!file.dir().exists()) return QStringLiteral("Can’t find “") + name + QStringLiteral("” on this computer.");
    // A file that doesn't exist yet reports itself as not writable, so the exists() test keeps a
    // new export from being called read-only. The folder is tested too, because QSaveFile creates
    // its temporary file there.
    if ((file.exists() && !file.isWritable()) || !QFileInfo(file.absolutePath()).isWritable())
        return QStringLiteral("“") + name +
               QStringLiteral("” is read-only, so it can’t be saved. Allow changes to it in its properties, then try again.");
    return QStringLiteral("Couldn’t save this file. Try again.");
}

} // namespace

PageMenu& PageMenu::shared()
{
    static PageMenu* menu = new PageMenu; // lives for the process
    return *menu;
}

// Must give the same text as the id built in open(), since refresh() finds the open menu by it.
QString PageMenu::menuID() const
{
    return QStringLiteral("page:") + (m_node ? m_node->id : QString());
}

// Stores and signals only; the rows stay as they are until refresh() runs. An unchanged query
// emits nothing.
void PageMenu::setQuery(const QString& query)
{
    if (m_query == query) return;
    m_query = query;
    Q_EMIT queryChanged();
}

// Holds the id of the last copied action, "link" or "contents", or none. Only one can be marked at
// a time, so copying the other moves the checkmark.
void PageMenu::setCopied(const std::optional<QString>& id)
{
    if (m_copied == id) return;
    m_copied = id;
    Q_EMIT copiedChanged();
}

// Trims the ends and keeps inner spaces: "  Copy L" becomes "copy l". A query of blanks becomes
// empty, which entries() treats as no search.
QString PageMenu::matchedQuery(const QString& query)
{
    qsizetype a = 0;
    qsizetype b = query.size();
    while (a < b && (query[a] == u' ' || query[a] == u'\t')) ++a;
    while (b > a && (query[b - 1] == u' ' || query[b - 1] == u'\t')) --b;
    return query.mid(a, b - a).toLower();
}

// Zero takes the plural: "0 words".
QString PageMenu::wordsLine(qint64 words)
{
    return QLocale().toString(words) + (words == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

QString PageMenu::noResultsLine(const QString& trimmedQuery)
{
    return QStringLiteral("No results for “") + trimmedQuery + QStringLiteral("”");
}

// Looked up at each call rather than stored, as editors can come and go while the menu is open.
// Takes the page's first editor that has a text view; null means no such editor, and the actions
// that need the page's content or settings are then disabled.
PageTextView* PageMenu::view() const
{
    if (!m_node) return nullptr;
    for (OpenPages::Editor* editor : OpenPages::shared().editors(m_node->id))
        if (auto* coordinator = dynamic_cast<PageEditorView::Coordinator*>(editor))
            if (PageTextView* v = coordinator->textView()) return v;
    return nullptr;
}

PageSettings PageMenu::settings() const
{
    if (!m_node) return {};
    return OpenPages::shared().settings(m_node->id).value_or(PageSettings());
}

// The library's title wins over the one in m_node, so a rename made after the menu opened is
// picked up. m_library becomes null when the library is destroyed, and the copy in m_node then
// serves.
QString PageMenu::title() const
{
    if (!m_node) return QStringLiteral("Corbelia");
    if (const Node* stored = m_library ? m_library->nodePtr(m_node->id) : nullptr) return stored->title;
    return m_node->title;
}

void PageMenu::open(Library& library, const Node& page, const QRectF& anchor, QWidget* owner)
{
    // Built from the argument, because m_node may still hold the page of an earlier opening.
    const QString id = QStringLiteral("page:") + page.id;
    MenuCenter& menus = MenuCenter::shared();
    if (menus.isOpen(id)) {
        menus.close();
        return;
    }
    m_library = &library;
    m_node = library.node(page.id).value_or(page);
    // The query, the copy mark and the word count must be set before entries() runs below, as it
    // reads all three. Otherwise the menu would open with the last page's search or checkmark.
    setQuery(QString());
    setCopied(std::nullopt);
    // Counted once per opening; refresh() reuses the number, so typing in the search field doesn't
    // walk the page again.
    m_words = wordCount(view());
    menus.open(id, anchor, MenuPlacement::bottomEnd, 268, entries(), std::nullopt, false, false, std::nullopt, nullptr,
               owner);
}

// None means there is no view and hides the line; an empty page gives 0, which is shown. An
// attachment stands in the plain text as one object replacement character, and its index there is
// the position used to look it up.
std::optional<qint64> PageMenu::wordCount(const PageTextView* view)
{
    if (!view) return std::nullopt;
    const QTextDocument* doc = view->document();
    const QString text = doc->toPlainText();
    QString walked;
    walked.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QChar::ObjectReplacementCharacter) {
            walked += text[i];
            continue;
        }
        // The spaces keep neighbours apart: "a", an image, "b" counts as two words, and a table's
        // first and last cells don't join the text around it.
        const std::shared_ptr<PageBlockAttachment> block = view->blockAttachment(static_cast<int>(i));
        if (block && block->kind() == PageBlockAttachment::Kind::table)
            walked += u' ' + PageDocument::text(block->currentNode()) + u' ';
        else
            walked += u' ';
    }
    return walked.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
}

// Reads the text view rather than the library's saved page, so the result is what the editor holds
// now.
std::optional<QString> PageMenu::pageJSON() const
{
    const PageTextView* v = view();
    if (!v) return std::nullopt;
    return PageDocument::json(v->pageText(), v->items(), v->docAttrs);
}

// None without a view or when the JSON doesn't parse to an object; the callers then do nothing.
std::optional<QJsonObject> PageMenu::document() const
{
    const std::optional<QString> json = pageJSON();
    if (!json) return std::nullopt;
    const QJsonDocument parsed = QJsonDocument::fromJson(json->toUtf8());
    if (!parsed.isObject()) return std::nullopt;
    return parsed.object();
}

// Label, toggle and disabled are fixed when the list is built, while run looks up the page when it
// is called. The order counts: search results keep it and runFirstMatch() takes the first hit.
std::vector<PageMenu::Action> PageMenu::actions()
{
    const bool noView = view() == nullptr;
    const PageSettings s = settings();
    QPointer<PageMenu> self(this);
    // Every action acts on the menu's page of the moment, and not at all
    // once the menu has none.
    const auto act = [self](std::function<void(PageMenu&)> body) {
        return [self, body = std::move(body)] {
            if (self && self->m_node) body(*self);
        };
    };
    // Refreshes after the toggle, since the rows on screen carry the old value of the switch.
    const auto toggleThen = [act](void (OpenPages::*toggle)(const QString&)) {
        return act([toggle](PageMenu& m) {
            (OpenPages::shared().*toggle)(m.m_node->id);
            m.refresh();
        });
    };
    // The entries below are filled by position. After id, label and icon come danger, toggle,
    // disabled, keepsOpen and run, so a field added to Action in between shifts the rest.
    std::vector<Action> list;
    for (const PageSettings::Font font : {PageSettings::Font::standard, PageSettings::Font::serif, PageSettings::Font::mono})
        list.push_back({QStringLiteral("font-") + PageSettings::toText(font), fontLabel(font) + QStringLiteral(" font"),
                        QStringLiteral("textformat"), false, std::nullopt, noView, true,
                        act([font](PageMenu& m) { m.setFont(font); })});
    // A finished copy shows in the row itself, by its label and checkmark, which is why both copy
    // actions keep the menu open.
    const bool linkCopied = m_copied == QStringLiteral("link");
    const bool contentsCopied = m_copied == QStringLiteral("contents");
    // Stays enabled without a view, as the link needs nothing but the page's id.
    list.push_back({QStringLiteral("link"), linkCopied ? QStringLiteral("Copied link") : QStringLiteral("Copy link"),
                    linkCopied ? QStringLiteral("checkmark") : QStringLiteral("link"), false, std::nullopt, false, true,
                    act([](PageMenu& m) {
                        m.copy(QStringLiteral("link"), QStringLiteral("corbelia://item/") + m.m_node->id, std::nullopt,
                               std::nullopt);
                    })});
    list.push_back({QStringLiteral("contents"),
                    contentsCopied ? QStringLiteral("Copied page contents") : QStringLiteral("Copy page contents"),
                    contentsCopied ? QStringLiteral("checkmark") : QStringLiteral("document.on.document"), false,
                    std::nullopt, noView, true, act([](PageMenu& m) {
                        // Read when the action runs, so a view closed since the list was built
                        // ends it here, with nothing copied and no checkmark.
                        const std::optional<QJsonObject> doc = m.document();
                        if (!doc) return;
                        m.copy(QStringLiteral("contents"), PageExport::exportMarkdown(*doc, false), m.pageJSON(),
                               PageHTMLExport::htmlBody(*doc));
                    })});
    list.push_back({QStringLiteral("duplicate"), QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
                    false, std::nullopt, noView, false, act([](PageMenu& m) { m.duplicate(); })});
    list.push_back({QStringLiteral("move"), QStringLiteral("Move…"), QStringLiteral("folder"), false, std::nullopt,
                    false, false, act([](PageMenu& m) {
                        if (m.window.move && m.m_library) m.window.move(*m.m_library, *m.m_node);
                    })});
    list.push_back({QStringLiteral("trash"), QStringLiteral("Move to Trash"), QStringLiteral("trash"), true,
                    std::nullopt, false, false, act([](PageMenu& m) {
                        // Flushed before the move, so that a save still waiting isn't left to come
                        // after the page has gone to the Trash.
                        OpenPages::shared().flushSaves(m.m_node->id);
                        if (m.window.moveToTrash) m.window.moveToTrash(*m.m_node);
                    })});
    list.push_back({QStringLiteral("small"), QStringLiteral("Small text"), QStringLiteral("textformat"), false,
                    s.smallText, noView, true, toggleThen(&OpenPages::toggleSmallText)});
    list.push_back({QStringLiteral("full"), QStringLiteral("Full width"), QStringLiteral("arrow.left.and.right"), false,
                    s.fullWidth, noView, true, toggleThen(&OpenPages::toggleFullWidth)});
    list.push_back({QStringLiteral("lock"), QStringLiteral("Lock page"), QStringLiteral("lock"), false, s.locked,
                    noView, true, toggleThen(&OpenPages::toggleLocked)});
    list.push_back({QStringLiteral("md"), QStringLiteral("Export as Markdown"), QStringLiteral("square.and.arrow.down"),
                    false, std::nullopt, noView, false, act([](PageMenu& m) { m.exportAs(true); })});
    list.push_back({QStringLiteral("html"), QStringLiteral("Export as HTML"), QStringLiteral("square.and.arrow.down"),
                    false, std::nullopt, noView, false, act([](PageMenu& m) { m.exportAs(false); })});
    return list;
}

MenuEntry PageMenu::row(const Action& a, const PageSettings& s) const
{
    MenuItem item;
    item.id = a.id;
    item.icon = a.icon;
    item.title = a.label;
    item.toggle = a.toggle;
    item.keepsOpen = a.keepsOpen;
    item.danger = a.danger;
    item.disabled = a.disabled;
    item.action = a.run;
    // Matches only the action of the page's current font, so in search results one font row at
    // most is checked.
    if (a.id == QStringLiteral("font-") + PageSettings::toText(s.font)) item.checked = true;
    return MenuEntry::makeItem(std::move(item));
}

std::vector<MenuEntry> PageMenu::entries()
{
    std::vector<MenuEntry> out;
    MenuEntry search = MenuEntry::custom(QStringLiteral("search"), [] { return PageMenuViews::searchField(PageMenu::shared()); });
    // The field must outlive the refreshes that its own typing brings about.
    search.keepsView = true;
    out.push_back(std::move(search));
    const std::vector<Action> list = actions();
    const PageSettings s = settings();
    const QString q = matchedQuery(m_query);
    // Each id passed must be one that actions() builds, because the result is dereferenced without
    // a test for the end. Rename an id in both places.
    const auto find = [&](const QString& id) {
        return *std::find_if(list.begin(), list.end(), [&](const Action& a) { return a.id == id; });
    };
    const auto separator = [] { return MenuEntry::separator(freshMenuID()); };
    if (q.isEmpty()) {
        out.push_back(MenuEntry::label(QStringLiteral("Font")));
        const PageSettings::Font font = s.font;
        const bool enabled = view() != nullptr;
        // Tiles built again at every refresh would say again that the chosen
        // font is checked: they are kept until the choice or their state moves.
        MenuEntry fonts = MenuEntry::custom(QStringLiteral("fonts"), [font, enabled] {
            return PageMenuViews::fontTiles(font, enabled, [](PageSettings::Font f) { PageMenu::shared().setFont(f); });
        });
        fonts.keepsView = true;
        // Names the state the tiles were built for: a font with enum value 1 and a view gives
        // "1:1", and losing the view gives "1:0", which has the tiles built again.
        fonts.viewState = QStringLiteral("%1:%2").arg(int(font)).arg(enabled ? 1 : 0);
        out.push_back(std::move(fonts));
        out.push_back(separator());
        for (const char* id : {"link", "contents", "duplicate", "move", "trash"}) out.push_back(row(find(QLatin1String(id)), s));
        out.push_back(separator());
        for (const char* id : {"small", "full", "lock"}) out.push_back(row(find(QLatin1String(id)), s));
        out.push_back(separator());
        for (const char* id : {"md", "html"}) out.push_back(row(find(QLatin1String(id)), s));
        if (m_words) {
            const QString line = wordsLine(*m_words);
            out.push_back(MenuEntry::custom(QStringLiteral("words"), [line] { return PageMenuViews::wordsLine(line); }));
        }
        return out;
    }
    bool any = false;
    for (const Action& a : list) {
        // Matches anywhere in the label, not just at word starts: "ex" finds "Small text", "Export
        // as Markdown" and "Export as HTML", in that order.
        if (!a.label.toLower().contains(q)) continue;
        out.push_back(row(a, s));
        any = true;
    }
    if (!any) {
        // Trimmed again from m_query instead of using q, so the message shows the query in the
        // case it was typed.
        qsizetype a = 0;
        qsizetype b = m_query.size();
        while (a < b && (m_query[a] == u' ' || m_query[a] == u'\t')) ++a;
        while (b > a && (m_query[b - 1] == u' ' || m_query[b - 1] == u'\t')) --b;
        const QString line = noResultsLine(m_query.mid(a, b - a));
        out.push_back(MenuEntry::custom(QStringLiteral("none"), [line] { return PageMenuViews::noResultsLine(line); }));
        MenuItem clear;
        clear.id = QStringLiteral("clear-search");
        clear.icon = QStringLiteral("xmark.circle");
        clear.title = QStringLiteral("Clear search");
        clear.keepsOpen = true;
        QPointer<PageMenu> self(this);
        // The query is cleared before the refresh, so entries() builds the full menu again.
        clear.action = [self] {
            if (!self) return;
            self->setQuery(QString());
            self->refresh();
        };
        out.push_back(MenuEntry::makeItem(std::move(clear)));
    }
    return out;
}

void PageMenu::refresh()
{
    MenuCenter::shared().refresh(menuID(), entries());
}

// Builds the same list and uses the same match as entries(), so it runs the topmost row shown. A
// blank query runs nothing.
void PageMenu::runFirstMatch()
{
    const QString q = matchedQuery(m_query);
    if (q.isEmpty()) return;
    const std::vector<Action> list = actions();
    const auto first = std::find_if(list.begin(), list.end(), [&](const Action& a) { return a.label.toLower().contains(q); });
    // A disabled first match stops here; a later enabled match isn't run in its place.
    if (first == list.end() || first->disabled) return;
    // Closes before running, so that a dialog or file panel doesn't open over the menu. The action
    // lives in the local list and outlasts the closing.
    if (!first->keepsOpen) MenuCenter::shared().close();
    if (first->run) first->run();
}

void PageMenu::setFont(PageSettings::Font font)
{
    if (!m_node) return;
    OpenPages::shared().updateSettings(m_node->id, [font](PageSettings& s) { s.font = font; });
    refresh();
}

// Offers one copy in up to three formats, from which the place of pasting chooses: plain text,
// HTML, and the page's own JSON for pasting into a page.
void PageMenu::copy(const QString& id, const QString& text, const std::optional<QString>& fragment,
                    const std::optional<QString>& html)
{
    auto* data = new QMimeData;
    if (fragment) data->setData(PagePaste::pageFragmentType, fragment->toUtf8());
    if (html) data->setHtml(*html);
    data->setText(text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The clipboard takes ownership of data here, so it must not be deleted or used afterwards.
    clipboard->setMimeData(data);
    // Marked before the refresh, because actions() reads m_copied to choose the label and icon.
    setCopied(id);
    refresh();
}

void PageMenu::duplicate()
{
    const std::optional<QString> json = pageJSON();
    if (!json || !m_library) return;
    Library& library = *m_library;
    // Held by value, so it still names the source page for showCopy whatever happens to m_node
    // meanwhile.
    const Node original = *m_node;
    const Node* stored = library.nodePtr(original.id);
    // Puts the copy 280 to the right of the original: one at (100, 50) gives (380, 50). A page the
    // library doesn't hold counts as lying at the origin.
    const QPointF at = stored ? QPointF(stored->x + 280, stored->y) : QPointF(280, 0);
    // stored is last read for these arguments, before the library gains a node; don't use the
    // pointer after this call.
    const std::optional<Node> made =
        library.newNode(NodeKind::page, PageExport::uniqueTitle(title()), stored ? stored->parentID : original.parentID, at);
    if (!made) return;
    UndoJournal::shared().setActionName(QStringLiteral("Duplicate"));
    // The new page needs its id before it can take content, so the JSON is saved in a second step.
    library.savePage(made->id, *json);
    // Read again after the save, so showCopy gets the node as the library now has it.
    const Node copy = library.node(made->id).value_or(*made);
    if (window.showCopy) window.showCopy(original, copy);
}

void PageMenu::exportAs(bool markdown)
{
    const std::optional<QJsonObject> doc = document();
    if (!doc) return;
    const QString name = title();
    const QString file = PageExport::exportFileName(name, markdown ? QStringLiteral("md") : QStringLiteral("html"));
    // Composed before the file panel opens, so the export holds the page as it was when the action
    // was picked. Markdown gets the title as a heading, "# Plan" and a blank line for a page named
    // "Plan"; HTML gets the title and font through htmlDocument.
    const QString contents =
        markdown ? QStringLiteral("# ") + name + QStringLiteral("\n\n") + PageExport::exportMarkdown(*doc, true) + u'\n'
                 : PageHTMLExport::htmlDocument(name, PageHTMLExport::htmlBody(*doc), PageSettings::toText(settings().font));
    if (!window.chooseExportFile) return;
    const std::optional<QString> path = window.chooseExportFile(file);
    // Cancelling the panel ends the export without a message.
    if (!path) return;
    // Writes to a temporary file that replaces the target on commit(), so a failed export leaves
    // an existing file as it was.
    QSaveFile out(*path);
    const QByteArray bytes = contents.toUtf8();
    // Success returns silently; a failed open, a short write or a failed commit all fall through
    // to the toast.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) return;
    const QString shown = QFileInfo(*path).fileName();
    Toasts::shared().show(QStringLiteral("Couldn’t export “") + shown + QStringLiteral("”"),
                          writeFailureText(out.error(), *path), QStringLiteral("exclamationmark.circle"));
}

} // namespace corbelia
