#include "viewers/TextFind.h"

#include "viewers/FileEdit.h"
#include "viewers/PDFFindBar.h"

#include "interface/Fonts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace corbelia {

namespace {

// Session to its viewer's find, both held weakly.
QHash<const FileEdit*, std::pair<QPointer<FileEdit>, QPointer<TextFind>>>& registry()
{
    static QHash<const FileEdit*, std::pair<QPointer<FileEdit>, QPointer<TextFind>>> table;
    return table;
}

} // namespace

void TextFind::registerFor(TextFind* find, FileEdit* edit)
{
    if (!edit) return;
    registry().insert(edit, {QPointer<FileEdit>(edit), QPointer<TextFind>(find)});
}

TextFind* TextFind::finder(FileEdit* edit)
{
    const auto it = registry().constFind(edit);
    if (it == registry().constEnd() || !it->first || !it->second) return nullptr;
    return it->second;
}

void TextFind::setQuery(const QString& query)
{
    if (m_query == query) return;
    m_query = query;
    Q_EMIT changed();
    scheduleSearch();
}

void TextFind::open()
{
    ++m_focusTurn;
    Q_EMIT focusRequested();
    if (m_open) return;
    m_open = true;
    Q_EMIT changed();
    scheduleSearch();
}

void TextFind::close()
{
    if (!m_open) return;
    if (m_pending) m_pending->stop();
    m_open = false;
    m_count = m_current = 0;
    m_notFound = false;
    Q_EMIT changed();
    cleared();
    if (webShown() && web) {
        web->page()->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"));
        web->setFocus();
    } else if (text && text->window()) {
        text->setFocus();
    }
}

void TextFind::scheduleSearch()
{
    if (!m_pending) {
        m_pending = new QTimer(this);
        m_pending->setSingleShot(true);
        m_pending->setInterval(debounce);
        connect(m_pending, &QTimer::timeout, this, &TextFind::search);
    }
    m_pending->start();
}

void TextFind::search()
{
    if (!m_open) return;
    const QString q = m_query.trimmed();
    set(m_notFound, false);
    if (webShown()) {
        set(m_count, 0);
        set(m_current, 0);
        if (!q.isEmpty()) findInPage(false);
        return;
    }
    if (q.isEmpty()) {
        set(m_count, 0);
        set(m_current, 0);
        cleared();
        return;
    }
    const auto [n, first] = matches(q);
    set(m_count, n);
    set(m_current, 0);
    if (n >= 1) select(std::clamp(first, 1, n));
}

void TextFind::step(int delta)
{
    if (webShown()) {
        findInPage(delta < 0);
        return;
    }
    if (m_count < 1) return;
    const int c = std::max(m_current, 1);
    select(((c - 1 + delta) % m_count + m_count) % m_count + 1);
}

void TextFind::select(int index)
{
    set(m_current, index);
    reveal(index);
}

bool TextFind::webShown() const
{
    return web && web->window() && !web->isHidden();
}

void TextFind::findInPage(bool backwards)
{
    const QString q = m_query.trimmed();
    if (!web || q.isEmpty()) return;
    QPointer<TextFind> self(this);
    web->page()->findText(q, backwards ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                          [self](const QWebEngineFindTextResult& result) {
                              if (self) self->set(self->m_notFound, result.numberOfMatches() == 0);
                          });
}

QString TextFind::statusText(bool webPage) const
{
    if (m_query.isEmpty()) return QString();
    if (webPage) return m_notFound ? QStringLiteral("Not found") : QString();
    return QStringLiteral("%1/%2").arg(m_current).arg(m_count);
}

QString TextFind::spokenStatus(bool webPage) const
{
    if (m_query.isEmpty()) return QString();
    if (webPage) return m_notFound ? QStringLiteral("Not found") : QString();
    if (m_count == 0) return QStringLiteral("No matches");
    return QStringLiteral("%1 of %2").arg(m_current).arg(m_count);
}

TextFindBar::TextFindBar(TextFind& find, bool webPage, QWidget* parent)
    : QWidget(parent)
    , m_find(&find)
    , m_web(webPage)
    , m_field(new QLineEdit(this))
    , m_status(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 6, 4, 6);
    row->setSpacing(9);
    const QString prompt = webPage ? QStringLiteral("Find in page") : QStringLiteral("Find in file");
    m_field->setPlaceholderText(prompt);
    m_field->setAccessibleName(prompt);
    m_field->setFont(interFont(14.3, 400));
    m_field->setFrame(false);
    m_field->setFixedWidth(185);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #1C1C1E; }"));
    m_status->setFont(interFont(13.200000000000001, 400));
    m_status->setStyleSheet(QStringLiteral("color: #6E6E73;"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setFixedWidth(75);
    row->addWidget(m_field);
    row->addWidget(m_status);
    auto button = [this, row](const QString& text, const QString& label, std::function<void()> action) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setFont(interFont(13.2, 500));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedSize(32, 32);
        connect(b, &QToolButton::clicked, this, [action] { action(); });
        row->addWidget(b);
    };
    button(QStringLiteral("⌃"), QStringLiteral("Previous match"), [this] {
        if (m_find) m_find->step(-1);
    });
    button(QStringLiteral("⌄"), QStringLiteral("Next match"), [this] {
        if (m_find) m_find->step(1);
    });
    button(QStringLiteral("Done"), QStringLiteral("Done"), [this] {
        if (m_find) m_find->close();
    });
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_find) m_find->setQuery(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_find) return;
        m_find->step(QApplication::keyboardModifiers() & Qt::ShiftModifier ? -1 : 1);
        m_field->setFocus();
    });
    connect(&find, &TextFind::changed, this, &TextFindBar::sync);
    connect(&find, &TextFind::focusRequested, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
    sync();
    m_field->setText(find.query());
}

QString TextFindBar::shownStatus() const
{
    return m_find ? m_find->statusText(m_web) : QString();
}

void TextFindBar::sync()
{
    if (!m_find) return;
    if (m_field->text() != m_find->query()) m_field->setText(m_find->query());
    m_status->setText(shownStatus());
    m_status->setAccessibleName(m_find->spokenStatus(m_web));
}

void TextFindBar::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_find) {
        m_find->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextFindBar::paintEvent(QPaintEvent*)
{
    paintFindBarGround(this);
}

} // namespace corbelia
