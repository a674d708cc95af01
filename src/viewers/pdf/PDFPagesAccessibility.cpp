/*
 * Answers Qt's accessibility queries for a PDFPagesView. install() registers a factory; when Qt
 * asks about a view, the factory makes a document interface, which makes page interfaces on demand
 * and keeps their ids in a hash. Page text comes from the view's pageWords(), the same lists the
 * pointer picks from, and is joined on first use. A page interface remembers the document it was
 * made for and turns invalid once the view shows another; the next request for that page then
 * replaces it.
 */
#include "viewers/pdf/PDFPagesAccessibility.h"

#include "interface/Accessibility.h"
#include "viewers/pdf/PDFPagesView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace corbelia {

namespace {

// A page's words as one text.
QString readPage(PDFPagesView& view, int page)
{
    const std::shared_ptr<const std::vector<PDFTextPick::Word>> words = view.pageWords(page);
    // The last index is inclusive, so an empty list is caught first: size() - 1 would wrap around
    // to a huge index.
    return words->empty() ? QString() : PDFTextPick::joined(*words, 0, words->size() - 1);
}

// One page of the shown document: read-only text, found again by its
// number while the view shows the same document.
class PDFPageAccessible : public PaintedElementAccessible, public QAccessibleTextInterface {
public:
    PDFPageAccessible(PDFPagesView* view, int page)
        : PaintedElementAccessible(view)
        , m_view(view)
        , m_document(view->document().get())
        , m_page(page)
    {
    }

    bool isValid() const override
    {
        return m_view && m_view->document().get() == m_document && m_page < m_view->pageCount();
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) return QStringLiteral("Page ") + QString::number(m_page + 1);
        if (t == QAccessible::Value) return pageText();
        return {};
    }
    QRect rect() const override
    {
        if (!isValid()) return {};
        const QRectF page = m_view->pageRect(m_page);
        QWidget* viewport = m_view->viewport();
        return QRect(viewport->mapToGlobal(page.topLeft().toPoint()), page.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Paragraph; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as void*, so it has to be the exact QAccessibleTextInterface base
        // pointer; a bare this would carry the address of the first base.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // Read-only text: no selection or caret of its own.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = pageText();
        // A negative end means up to the end of the text. With 10 characters, (4, -1) gives 4 to
        // 10, (-5, 20) gives everything, and (8, 3) gives nothing because the end is held at 8 or
        // above.
        const int from = std::clamp(startOffset, 0, int(all.size()));
        const int to = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, from, int(all.size()));
        return all.mid(from, to - from);
    }
    int characterCount() const override { return int(pageText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

private:
    QString pageText() const
    {
        // Validity comes before the cached text, so a page of a replaced document reads as empty,
        // not as its old words.
        if (!isValid()) return {};
        if (!m_text) m_text = readPage(*m_view, m_page);
        return *m_text;
    }

    QPointer<PDFPagesView> m_view;
    // Compared as an address in isValid() and never dereferenced; it does not keep the document
    // alive.
    const PDFDocument* m_document;
    int m_page;
    mutable std::optional<QString> m_text;
};

class PDFPagesViewAccessible : public QAccessibleWidget {
public:
    explicit PDFPagesViewAccessible(PDFPagesView* view)
        : QAccessibleWidget(view, QAccessible::Document)
    {
    }
    ~PDFPagesViewAccessible() override
    {
        // The page interfaces were registered by this object, so they go with it. An id that Qt
        // has already dropped looks up as null and is passed over.
        for (QAccessible::Id id : std::as_const(m_pages))
            if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        if (!view()->accessibleName().isEmpty()) return view()->accessibleName();
        if (const auto& document = view()->document(); document && !document->path.isEmpty())
            return QFileInfo(document->path).fileName();
        return QStringLiteral("PDF");
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    // Pages take the place of the child widgets QAccessibleWidget would list, so the viewport and
    // its overlays are not among the children.
    int childCount() const override { return view()->pageCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= view()->pageCount()) return nullptr;
        return page(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Looks only through pages handed out so far and makes none; one left from an earlier
        // document gives -1.
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return child->isValid() ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const std::optional<int> at = view()->pageAt(QPointF(local), false);
        return at ? page(*at) : nullptr;
    }

private:
    PDFPagesView* view() const { return static_cast<PDFPagesView*>(widget()); }
    QAccessibleInterface* page(int index) const
    {
        if (const auto found = m_pages.constFind(index); found != m_pages.constEnd()) {
            // A page of the document shown before goes with it.
            QAccessibleInterface* known = QAccessible::accessibleInterface(*found);
            if (known && known->isValid()) return known;
            if (known) QAccessible::deleteAccessibleInterface(*found);
        }
        auto* made = new PDFPageAccessible(view(), index);
        // Registering hands the object to Qt's cache, which is why the hash keeps an id and
        // deletion goes through that id. For a replaced page the insert overwrites the old id.
        m_pages.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    mutable QHash<int, QAccessible::Id> m_pages;
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // The name must include the namespace, as Q_OBJECT records it; renaming either breaks the
    // match without a compile error. Null lets Qt go on to other factories.
    if (className == QLatin1String("corbelia::PDFPagesView") && object && object->isWidgetType())
        return new PDFPagesViewAccessible(static_cast<PDFPagesView*>(object));
    return nullptr;
}

} // namespace

void PDFPagesAccessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace corbelia
