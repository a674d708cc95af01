#include "pages/editor/PageTypedShortcuts.h"
#include "pages/document/LinkDetector.h"
#include "pages/editor/PageDepths.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia {

namespace {

int prop(const QString& key) {
    return PageTextBridge::property(key);
}

bool isBreak(QChar c) {
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

// The text of [from, to) as typed: paragraph ends read as "\n".
QString textBetween(const QTextDocument* doc, int from, int to) {
    QString out;
    out.reserve(std::max(to - from, 0));
    for (int i = from; i < to; ++i) {
        const QChar c = doc->characterAt(i);
        out.append(isBreak(c) ? QChar(u'\n') : c);
    }
    return out;
}

std::optional<Block> shortcutKind(const QString& typed) {
    static const std::vector<std::pair<QString, Block>> table{
        {QStringLiteral("# "), Block::h1},     {QStringLiteral("## "), Block::h2},
        {QStringLiteral("### "), Block::h3},   {QStringLiteral("- "), Block::ul},
        {QStringLiteral("* "), Block::ul},     {QStringLiteral("+ "), Block::ul},
        {QStringLiteral("[] "), Block::todo},  {QStringLiteral("[ ] "), Block::todo},
        {QStringLiteral("[x] "), Block::done}, {QStringLiteral("> "), Block::quote},
        {QStringLiteral("---"), Block::hr},    {QStringLiteral("\u2014-"), Block::hr},
        {QStringLiteral("___ "), Block::hr},   {QStringLiteral("*** "), Block::hr},
    };
    for (const auto& [text, kind] : table)
        if (text == typed) return kind;
    return std::nullopt;
}

bool isSeparator(QChar c) {
    return c == u'\t' || isBreak(c) || c == u' ' || c == QChar(0x00A0) || c == objectReplacement ||
           c == lineSeparator;
}

bool isOpening(QChar c) {
    static const QString set = QStringLiteral("([<\"'\u201C\u2018");
    return set.contains(c);
}

bool isClosing(QChar c) {
    static const QString set = QStringLiteral(".,;:!?)]>\"'\u201D\u2019");
    return set.contains(c);
}

} // namespace

bool PageTypedShortcuts::applyBlock() {
    QTextDocument* doc = m_view.document();
    const auto [start, length] = m_view.currentParagraphRange();
    const int c = m_view.textCursor().position();
    if (start >= c) return false;
    const Block current = m_view.block(start);
    if (current == Block::code || current == Block::raw || current == Block::hr ||
        m_view.blockAttachment(start))
        return false;
    const QString t = textBetween(doc, start, c);
    std::optional<Block> kind = shortcutKind(t);
    std::optional<qint64> number;
    QString language;
    bool fence = false;
    if (!kind) {
        static const QRegularExpression numbered(QStringLiteral("^(\\d{1,9})\\. $"));
        static const QRegularExpression fenced(QStringLiteral("^```([A-Za-z0-9_+#.-]*) $"));
        if (const QRegularExpressionMatch m = numbered.match(t); m.hasMatch()) {
            kind = Block::ol;
            bool ok = false;
            const qint64 n = m.captured(1).toLongLong(&ok);
            if (ok) number = n;
        } else if (const QRegularExpressionMatch f = fenced.match(t); f.hasMatch()) {
            kind = Block::code;
            language = f.captured(1);
            fence = true;
        }
    }
    if (!kind) return false;
    if (m_view.notes && !PageTextView::notesBlocks().contains(*kind)) return false;

    m_view.breakUndoCoalescing();
    QTextCursor group(doc);
    group.beginEditBlock();
    if (m_view.shouldChangeText()) {
        QTextCursor w(doc);
        w.setPosition(start);
        w.setPosition(c, QTextCursor::KeepAnchor);
        w.removeSelectedText();
    }
    QTextCursor caret = m_view.textCursor();
    caret.setPosition(start);
    m_view.setTextCursor(caret);
    if (*kind == Block::hr) {
        insertDivider();
    } else {
        m_view.setBlock(*kind, std::nullopt, true, 0, true);
        const QTextBlock here = doc->findBlock(start);
        if (number && *number != 1 && m_view.shouldChangeText())
            m_view.setParagraphKeys(
                here, [&](QTextBlockFormat& f) { f.setProperty(prop(PageKey::listStart), *number); });
        if (fence && !language.isEmpty() && m_view.shouldChangeText())
            m_view.setParagraphKeys(
                here, [&](QTextBlockFormat& f) { f.setProperty(prop(PageKey::codeLanguage), language); });
    }
    group.endEditBlock();
    m_view.didChangeText();
    m_view.breakUndoCoalescing();
    // Further typing keeps neither the number nor the language of a
    // shortcut typed earlier.
    QTextCharFormat typing = m_view.currentCharFormat();
    typing.clearProperty(prop(PageKey::listStart));
    typing.clearProperty(prop(PageKey::codeLanguage));
    m_view.setCurrentCharFormat(typing);
    if (*kind != Block::hr) last = Applied{start, t, m_view.generation(), current};
    if (m_view.onChange) m_view.onChange();
    return true;
}

void PageTypedShortcuts::insertDivider() {
    m_view.ensureTrailingNewline();
    QTextDocument* doc = m_view.document();
    const auto [start, length] = m_view.currentParagraphRange();
    const QTextBlock para = doc->findBlock(start);
    QString text = para.text();
    while (!text.isEmpty() && isBreak(text.back()))
        text.chop(1);
    const bool empty = text.isEmpty() && !m_view.blockAttachment(start);
    m_view.breakUndoCoalescing();
    if (m_view.shouldChangeText()) {
        QTextCursor w(doc);
        w.beginEditBlock();
        QTextBlockFormat rule = para.blockFormat();
        PageTextBridge::clearKeys(rule);
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::hr)}, {PageKey::depth, qint64(0)}},
                              rule);
        QTextBlockFormat plain = rule;
        PageTextBridge::write(Attributes{{PageKey::block, toText(Block::p)}, {PageKey::depth, qint64(0)}},
                              plain);
        w.setPosition(start);
        if (empty) {
            // The empty line becomes the rule, with a new empty line below it.
            w.setBlockFormat(rule);
            w.insertBlock(plain);
        } else {
            // The rule goes above the paragraph, which keeps its own keys.
            const QTextBlockFormat own = para.blockFormat();
            w.insertBlock(own);
            w.setPosition(start);
            w.setBlockFormat(rule);
        }
        PageStyle::restyleAround(doc, start, empty ? 2 : 1 + length);
        w.endEditBlock();
        m_view.didChangeText();
    }
    m_view.breakUndoCoalescing();
    QTextCursor c = m_view.textCursor();
    c.setPosition(std::min(start + 1, doc->characterCount() - 1));
    m_view.setTextCursor(c);
    m_view.resetTypingAttributes();
    m_view.updateTopInset();
    if (m_view.onChange) m_view.onChange();
}

bool PageTypedShortcuts::applyInline() {
    QTextDocument* doc = m_view.document();
    const auto [start, length] = m_view.currentParagraphRange();
    const int c = m_view.textCursor().position();
    if (start >= c || m_view.block(start) == Block::code) return false;
    const QString t = textBetween(doc, start, c);
    struct Pattern {
        const char* expression;
        const QString& key;
    };
    static const Pattern patterns[] = {
        {"\\*\\*([^*\\n]+)\\*\\*$", PageKey::bold},    {"(?<![_\\w])__([^_\\n]+)__$", PageKey::bold},
        {"~~([^~\\n]+)~~$", PageKey::strike},          {"(?<![*\\w])\\*([^*\\n]+)\\*$", PageKey::italic},
        {"(?<![_\\w])_([^_\\n]+)_$", PageKey::italic}, {"`([^`\\n]+)`$", PageKey::code},
    };
    static const std::vector<QRegularExpression> compiled = [] {
        std::vector<QRegularExpression> out;
        for (const Pattern& p : patterns)
            out.emplace_back(QString::fromUtf8(p.expression), QRegularExpression::UseUnicodePropertiesOption);
        return out;
    }();
    for (size_t i = 0; i < compiled.size(); ++i) {
        if (!compiled[i].isValid()) continue;
        const QRegularExpressionMatch m = compiled[i].match(t);
        if (!m.hasMatch()) continue;
        const int a = start + int(m.capturedStart(0));
        const QString x = m.captured(1);
        const QString& key = patterns[i].key;
        m_view.breakUndoCoalescing();
        if (!m_view.shouldChangeText()) {
            m_view.breakUndoCoalescing();
            return false;
        }
        QTextCursor w(doc);
        w.beginEditBlock();
        w.setPosition(a);
        w.setPosition(a + 1, QTextCursor::KeepAnchor);
        QTextCharFormat format = w.charFormat();
        w.setPosition(a);
        w.setPosition(a + int(m.capturedLength(0)), QTextCursor::KeepAnchor);
        format.setProperty(prop(key), true);
        w.insertText(x, format);
        PageStyle::restyle(doc, a, int(x.size()), false, m_view.look());
        w.endEditBlock();
        m_view.didChangeText();
        QTextCursor caret = m_view.textCursor();
        caret.setPosition(a + int(x.size()));
        m_view.setTextCursor(caret);
        QTextCharFormat typing = m_view.currentCharFormat();
        typing.clearProperty(prop(key));
        m_view.setCurrentCharFormat(typing);
        if (m_view.onChange) m_view.onChange();
        m_view.breakUndoCoalescing();
        return true;
    }
    return false;
}

bool PageTypedShortcuts::autolink(int i) {
    QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    if (i < 1 || i > length || m_view.block(i - 1) == Block::code) return false;
    int s = i;
    while (s > 0 && !isSeparator(doc->characterAt(s - 1)))
        --s;
    while (s < i && isOpening(doc->characterAt(s)))
        ++s;
    const QString word = textBetween(doc, s, i);
    if (word.size() < 4 || !word.contains(u'.')) return false;
    const Attributes first = PageTextBridge::attributes(*doc, s);
    if (first.contains(PageKey::link) || isTrue(first, PageKey::code)) return false;
    const std::optional<LinkMatch> match = detectLink(word);
    if (!match || match->start != 0 || match->length < 4) return false;
    for (int k = match->length; k < word.size(); ++k)
        if (!isClosing(word.at(k))) return false;
    const QUrl url(match->url);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto") return false;
    if (!m_view.shouldChangeText()) return false;
    const QString href = url.toString(QUrl::FullyEncoded);
    QTextCursor w(doc);
    w.beginEditBlock();
    w.setPosition(s);
    w.setPosition(s + match->length, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    QJsonObject attrs = PageDocument::linkMarkAttrs();
    attrs.insert(QStringLiteral("href"), href);
    f.setProperty(prop(PageKey::link), href);
    f.setProperty(prop(PageKey::linkAttrs), attrs);
    w.mergeCharFormat(f);
    PageStyle::restyle(doc, s, match->length, false, m_view.look());
    w.endEditBlock();
    m_view.didChangeText();
    QTextCharFormat typing = m_view.currentCharFormat();
    typing.clearProperty(prop(PageKey::link));
    typing.clearProperty(prop(PageKey::linkAttrs));
    typing.clearProperty(QTextFormat::IsAnchor);
    typing.clearProperty(QTextFormat::AnchorHref);
    m_view.setCurrentCharFormat(typing);
    return true;
}

void PageTypedShortcuts::clampDepths(int from) {
    QTextDocument* doc = m_view.document();
    const int length = doc->characterCount();
    if (length < 2) return;
    const QTextBlock startBlock = doc->findBlock(std::clamp(from, 0, length - 1));
    std::optional<std::pair<Block, qint64>> prev;
    if (startBlock.previous().isValid())
        prev = std::make_pair(PageStyle::block(startBlock.previous()),
                              m_view.depth(startBlock.previous().position()));
    std::optional<qint64> shift;
    qint64 pivot = 0;
    std::vector<PageDepths::Change> changes;
    int visited = 0;
    for (QTextBlock b = startBlock; b.isValid() && visited < 400; b = b.next(), ++visited) {
        const Block k = PageStyle::block(b);
        const qint64 d = m_view.depth(b.position());
        qint64 moved = d;
        if (!shift || d < pivot)
            shift.reset();
        else
            moved = std::max<qint64>(0, d + *shift);
        qint64 maximum = 0;
        if (prev)
            maximum = (isList(prev->first) || prev->first == Block::p) ? prev->second + 1 : prev->second;
        qint64 next = moved;
        if (moved > maximum) {
            next = maximum;
            if (!shift) {
                shift = maximum - d;
                pivot = d;
            }
        } else if (b != startBlock && !shift) {
            break;
        }
        if (next != d) changes.push_back({b.position(), b.length(), next});
        prev = std::make_pair(k, next);
    }
    if (changes.empty()) return;
    clampingDepths = true;
    if (m_view.shouldChangeText()) {
        QTextCursor w(doc);
        w.beginEditBlock();
        for (const PageDepths::Change& change : changes)
            m_view.setParagraphKeys(doc->findBlock(change.start), [&](QTextBlockFormat& f) {
                f.setProperty(prop(PageKey::depth), qlonglong(change.depth));
            });
        const int a = changes.front().start;
        const int z = changes.back().start + changes.back().length;
        PageStyle::restyleAround(doc, a, z - a);
        w.endEditBlock();
        m_view.didChangeText();
    }
    clampingDepths = false;
}

bool PageTypedShortcuts::indentCodeLines(bool outdent) {
    QTextDocument* doc = m_view.document();
    const QTextCursor s = m_view.textCursor();
    const int selStart = s.selectionStart();
    const int selEnd = s.selectionEnd();
    const QTextBlock para = doc->findBlock(selStart);
    const int pStart = para.position();
    const int textEnd = pStart + para.length() - 1;
    const bool multiLine = textBetween(doc, selStart, selEnd).contains(lineSeparator);
    if (!outdent && (selStart == selEnd || !multiLine)) return false;
    int from = selStart;
    while (from > pStart && doc->characterAt(from - 1) != lineSeparator)
        --from;
    int to = std::min(textEnd, selEnd);
    while (to < textEnd && doc->characterAt(to) != lineSeparator)
        ++to;
    const QString stretch = textBetween(doc, from, to);
    QStringList lines = stretch.split(lineSeparator);
    int firstShift = 0;
    for (int n = 0; n < lines.size(); ++n) {
        QString& line = lines[n];
        int shift = 0;
        if (!outdent) {
            line.prepend(u'\t');
            shift = 1;
        } else if (line.startsWith(u'\t')) {
            line.remove(0, 1);
            shift = -1;
        } else {
            int spaces = 0;
            while (spaces < 4 && spaces < line.size() && line.at(spaces) == u' ')
                ++spaces;
            line.remove(0, spaces);
            shift = -spaces;
        }
        if (n == 0) firstShift = shift;
    }
    const QString replaced = lines.join(lineSeparator);
    if (replaced == stretch) return true;
    m_view.breakUndoCoalescing();
    if (m_view.shouldChangeText()) {
        QTextCursor w(doc);
        w.beginEditBlock();
        w.setPosition(from);
        w.setPosition(to, QTextCursor::KeepAnchor);
        const QTextCharFormat format = w.charFormat();
        w.insertText(replaced, format);
        PageStyle::restyleAround(doc, from, int(replaced.size()));
        w.endEditBlock();
        m_view.didChangeText();
    }
    m_view.breakUndoCoalescing();
    QTextCursor c(doc);
    if (selStart != selEnd && (!outdent || multiLine)) {
        c.setPosition(from);
        c.setPosition(from + int(replaced.size()), QTextCursor::KeepAnchor);
    } else {
        c.setPosition(std::max(from, selStart + firstShift));
    }
    m_view.setTextCursor(c);
    if (m_view.onChange) m_view.onChange();
    return true;
}

} // namespace corbelia
