#include "app/DriverCanvasVerbs.h"

#include "app/AppModel.h"
#include "automation/TestDriver.h"
#include "canvas/CanvasModel.h"
#include "library/Library.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "viewers/Viewer.h"

#include <QPointer>
#include <QTimer>

namespace corbelia::DriverCanvasVerbs {

namespace {

void hold(double seconds)
{
    if (TestDriver* driver = TestDriver::shared()) driver->wait(seconds);
}

void noItem(const QString& id)
{
    log(QStringLiteral("TestDriver: no item ") + id);
}

// Everything after the verb, the id and one space each.
QString notesText(const QString& raw, const QString& id)
{
    qsizetype start = 0;
    while (start < raw.size() && raw[start] == u' ') ++start;
    return raw.mid(start + 10 + id.size() + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

} // namespace

bool run(const QStringList& words, const QString& raw)
{
    if (words.isEmpty()) return false;
    const QString& verb = words[0];
    const qsizetype n = words.size();
    CanvasModel* canvas = AppModel::shared().canvas();
    Library& library = Library::shared();
    if (verb == u"fan") {
        if (canvas) canvas->runFanVerb(words);
    } else if (verb == u"zoomto" && n >= 2) {
        bool ok = false;
        const double zoom = words[1].toDouble(&ok);
        // Around the viewport's centre; a third word asks for the glide.
        if (ok && canvas) canvas->zoom(zoom, std::nullopt, n >= 3);
        hold(0.1);
    } else if (verb == u"select-all") {
        if (canvas) {
            QSet<QString> ids;
            for (const Node& node : canvas->folderNodes()) ids.insert(node.id);
            canvas->select(ids, false);
        }
        hold(0.3);
    } else if (verb == u"selectid" && n >= 2) {
        const std::optional<Node> node = library.node(words[1]);
        if (!node || !canvas) {
            noItem(words[1]);
            return true;
        }
        Viewer::shared().close();
        canvas->show(node->parentID);
        canvas->select({node->id}, false);
        QPointer<CanvasModel> model = canvas;
        QTimer::singleShot(0, canvas, [model, id = node->id] {
            if (model) model->reveal(id);
        });
        hold(0.3);
    } else if (verb == u"fan-close") {
        if (canvas) canvas->closeSpread(false);
        hold(0.3);
    } else if (verb == u"nudge" && n >= 2) {
        if (const std::optional<Node> node = library.node(words[1]))
            library.savePositions({{node->id, QPointF(node->x + 1, node->y)}});
    } else if (verb == u"notes-set" && n >= 3) {
        const std::optional<Node> node = library.node(words[1]);
        if (!node) {
            noItem(words[1]);
            return true;
        }
        const QString text = notesText(raw, words[1]);
        const bool isLink = node->kind == NodeKind::link;
        const QString kept = isLink ? library.saveLinkNotes(node->id, text) : library.saveFileNotes(node->id, text);
        Notifications::shared().post(QStringLiteral("app.corbelia.link-notes-changed"), node->id);
        Notifications::shared().post(QStringLiteral("app.corbelia.file-notes-changed"), node->id);
        log(QStringLiteral("TestDriver notes-set kept:\n") + kept);
        hold(0.3);
    } else if (verb == u"notes-get" && n >= 2) {
        const std::optional<Node> node = library.node(words[1]);
        if (!node) {
            noItem(words[1]);
            return true;
        }
        const bool isLink = node->kind == NodeKind::link;
        const std::optional<QString> plain = isLink ? library.linkNotes(node->id) : library.fileNotes(node->id);
        const std::optional<QString> coworker = library.notesText(node->id, isLink);
        log(QStringLiteral("TestDriver notes-get plain:\n") + plain.value_or(QStringLiteral("(none)")) +
            QStringLiteral("\n-- coworker:\n") + coworker.value_or(QStringLiteral("(none)")));
    } else {
        return false;
    }
    return true;
}

} // namespace corbelia::DriverCanvasVerbs
