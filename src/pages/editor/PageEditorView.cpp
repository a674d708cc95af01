/*
 * Builds the page text view and its coordinator, fills the view from one of several sources and
 * gives it focus when asked. The constructor sets the view's mode and hands over the callbacks
 * before any text is attached, then attaches at once or, for a deferred page, waits for load().
 * Both ways end in loaded(), which applies what depends on the text being there. The destructor
 * detaches the coordinator before the view goes away.
 */
#include "pages/editor/PageEditorView.h"

#include "library/NodeText.h"
#include "pages/document/PageDocument.h"
#include "interface/LateFocus.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageSettings.h"
#include "pages/editor/PageTextView.h"
#include "pages/editor/PageLayoutKeeper.h"
#include "platform/Log.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

namespace corbelia {

PageEditorView::PageEditorView(Options options, std::unique_ptr<PageEditorStore> store, QWidget* parent)
    : m_view(new PageTextView(parent))
    , m_coordinator(std::make_unique<Coordinator>(options.pageID, std::move(store))) {
    PageTextView* view = m_view;
    const std::shared_ptr<PageDocumentHandle>& handle = options.document;
    m_coordinator->setDocument(handle);
    if (handle) {
        // A handle's text does not belong to a stored page, so the view carries no page id in this
        // mode.
        view->pageID.reset();
        view->notes = handle->notes;
        view->filePage = !handle->reading && !handle->notes;
        view->takesPictures = handle->takesPictures;
        view->mentionOwner = handle->mentionOwner;
        view->inEmbed = options.inEmbed || handle->inEmbed;
    } else {
        view->pageID = options.pageID;
        view->inEmbed = options.inEmbed;
    }
    // An explicit value wins, 0 included; the defaults apply only when the option was left unset.
    view->collapseAbove = options.collapseFirstMargin.value_or(handle ? 0 : 17.6);
    view->onExitTop = options.onExitTop;
    m_coordinator->heightBinding = std::move(options.height);
    m_coordinator->onHeadings = std::move(options.onHeadings);

    // The source: the handle's JSON, the page rendered ahead, or the stored page.
    m_focusIfEmpty = options.focusIfEmpty;
    // A prepared page is used only if its JSON equals the handle's current JSON, as it would
    // otherwise show outdated text. A handle with `glass` set always takes the converting path.
    if (handle) {
        handle->textView = view;
        // Laid out ahead for this very JSON, the first frame needs no conversion.
        if (options.prepared && options.prepared->json == handle->json && !handle->glass)
            m_coordinator->attach(view, *options.prepared);
        else
            m_coordinator->attach(view, handle->json, std::nullopt, handle->glass);
        loaded();
    } else if (!options.deferred) {
        load(options.prepared);
    }
}

void PageEditorView::load(const std::optional<PagePrepared>& prepared) {
    PageTextView* view = m_view;
    // A second call does nothing, and neither does a call in handle mode, where the constructor
    // has already loaded the text.
    if (m_loaded || !view) return;
    if (prepared)
        m_coordinator->attach(view, *prepared);
    else
        m_coordinator->attach(view);
    loaded();
}

void PageEditorView::loaded() {
    PageTextView* view = m_view;
    m_loaded = true;
    if (m_coordinator->document() && m_coordinator->document()->reading) view->setTextInteractionFlags(Qt::NoTextInteraction);
    // An empty document still counts one character, its closing break, so a page with a single
    // character also passes as empty here. Twenty tries at 50 ms give the view about one second to
    // get ready.
    if (m_focusIfEmpty && !view->reading() && view->document()->characterCount() <= 2)
        focusWhenReady(view, 20);
    if (qEnvironmentVariableIsSet("CORBELIA_DEBUG_LAYOUT")) {
        QPointer<PageTextView> weak(view);
        // Put off to the next turn of the event loop, so the log shows the layout after the caller
        // has finished setting up.
        QTimer::singleShot(0, view, [weak] {
            if (weak) logLayout(*weak);
        });
    }
}

// The coordinator lets go while the text view still exists. If the parent widget has already
// destroyed the view, the QPointer is null and the delete does nothing.
PageEditorView::~PageEditorView() {
    m_coordinator->detach();
    delete m_view.data();
}

void PageEditorView::focusStart() {
    PageTextView* view = m_view;
    if (!view || !view->window()) return;
    view->setFocus(Qt::OtherFocusReason);
    // A fresh cursor on the document stands at position 0 with no selection.
    view->setTextCursor(QTextCursor(view->document()));
    if (!view->keeper().scrollToShow(0, 0, 26.400000000000002)) view->ensureCursorVisible();
}

void PageEditorView::newLine(const QString& carry) {
    QPointer<PageTextView> weak(m_view);
    // `carry` is captured by value because the caller's string may be gone when the timer fires.
    QTimer::singleShot(0, m_view, [weak, carry] {
        if (weak) weak->insertLineAtStart(carry);
    });
}

void PageEditorView::focusWhenReady(PageTextView* view, int retries) {
    LateFocus::give(view, 50, retries, [](QWidget* to) {
        auto* v = static_cast<PageTextView*>(to);
        // Another text view that has focus keeps it.
        if (QWidget* focused = QApplication::focusWidget(); focused && focused != v && qobject_cast<QTextEdit*>(focused))
            return;
        v->setFocus(Qt::OtherFocusReason);
        v->setTextCursor(QTextCursor(v->document()));
        v->ensureCursorVisible();
    });
}

void PageEditorView::logLayout(const PageTextView& view) {
    QTextDocument* doc = view.document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // Paragraph frames are in document coordinates, while the line rectangles inside the brackets
    // are relative to their own paragraph's layout.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF frame = layout->blockBoundingRect(b);
        QStringList lines;
        if (const QTextLayout* l = b.layout()) {
            for (int i = 0; i < l->lineCount(); ++i) {
                const QRectF r = l->lineAt(i).rect();
                lines << QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            }
        }
        const QTextBlockFormat f = b.blockFormat();
        // The paragraph's text is filled in last. Put in earlier, a "%1" typed on the page would
        // be taken for a placeholder by the next arg().
        log(QStringLiteral("DBG frag (%1, %2, %3, %4) lines=[%5] before=%6 after=%7 lh=%8 text=%9")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(lines.join(QStringLiteral(", ")))
                .arg(f.topMargin())
                .arg(f.bottomMargin())
                .arg(f.lineHeight())
                .arg(firstCharacters(b.text(), 12)));
    }
}

} // namespace corbelia
