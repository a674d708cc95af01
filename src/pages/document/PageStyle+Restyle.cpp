#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

// The text system adds a block's spacing after and the next block's spacing
// before; Qt's layout keeps only the larger of a block's bottom margin and
// the next block's top margin. So the sum of the two goes into the lower
// block's top margin, and only the last block keeps a bottom margin. The
// first block's spacing before is the text's top inset, not a margin.

namespace corbelia {

namespace {

// Opens one edit block of the storage before the first write, so that
// restyling unchanged text adds nothing to the undo history.
class Writer {
public:
    explicit Writer(QTextDocument* document)
        : m_document(document) {}
    ~Writer() {
        if (m_open) m_cursor.endEditBlock();
    }
    QTextCursor& cursor() {
        if (!m_open) {
            m_cursor = QTextCursor(m_document);
            m_cursor.beginEditBlock();
            m_open = true;
        }
        return m_cursor;
    }

private:
    QTextDocument* m_document;
    QTextCursor m_cursor;
    bool m_open = false;
};

qint64 depthOf(const QTextBlock& block) {
    const QVariant v = block.blockFormat().property(PageTextBridge::property(PageKey::depth));
    return std::max<qint64>(v.isValid() ? v.toLongLong() : 0, 0);
}

bool flag(const QTextFormat& format, const QString& key) {
    const QVariant v = format.property(PageTextBridge::property(key));
    return v.metaType().id() == QMetaType::Bool && v.toBool();
}

std::shared_ptr<PageBlockAttachment> blockAttachmentOf(const QTextBlock& block) {
    if (!block.isValid() || block.length() < 2) return nullptr;
    auto it = block.begin();
    if (it.atEnd()) return nullptr;
    const QTextFragment f = it.fragment();
    if (f.text().isEmpty() || f.text().at(0) != objectReplacement) return nullptr;
    return std::dynamic_pointer_cast<PageBlockAttachment>(PageTextBridge::attachment(f.charFormat()));
}

struct AttachmentSpace {
    double before;
    double after;
};

AttachmentSpace attachmentSpace(PageBlockAttachment::Kind kind) {
    switch (kind) {
    case PageBlockAttachment::Kind::table:
        return {8.8, 30.8};
    case PageBlockAttachment::Kind::image:
        return {8.8, 8.8};
    case PageBlockAttachment::Kind::embed:
        return {13.2, 13.2};
    }
    return {0, 0};
}

std::optional<Block> kindOf(const QTextBlock& block) {
    if (!block.isValid()) return std::nullopt;
    return PageStyle::block(block);
}

// The paragraph spacing the text system would give: before and after.
struct ParagraphSpacing {
    double before = 0;
    double after = 0;
};

ParagraphSpacing paragraphSpacing(const QTextBlock& block, const PageStyle::Look& look) {
    const Block kind = PageStyle::block(block);
    const QTextBlock previous = block.previous();
    if (kind == Block::raw) {
        if (auto a = blockAttachmentOf(block)) {
            const AttachmentSpace space = attachmentSpace(a->kind());
            const double previousAfter =
                previous.isValid() ? PageStyle::spacing(previous.position(), block.document()).marginAfter
                                   : 0;
            return {std::max(space.before - previousAfter, 0.0), space.after};
        }
    }
    const std::optional<Block> before = kindOf(previous);
    const std::optional<Block> after = kindOf(block.next());
    const PageStyle::Spacing s = PageStyle::spacing(kind, before, after, look);
    double marginBefore = s.marginBefore;
    if (auto a = blockAttachmentOf(previous)) {
        marginBefore -= attachmentSpace(a->kind()).after;
    } else if (before) {
        marginBefore -= PageStyle::spacing(*before, std::nullopt, kind, look).marginAfter;
    }
    ParagraphSpacing out;
    out.before = s.padTop + std::max(marginBefore, 0.0);
    out.after = s.padBottom + s.marginAfter;
    if (kind == Block::todo || kind == Block::done)
        out.after += std::max(28.05 - PageStyle::lineHeight(kind, look), 0.0);
    return out;
}

// Qt drops a format property whose value is the default: a missing one is
// the same as a zero.
bool isDefault(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return value.toDouble() == 0;
    case QMetaType::Int:
        return value.toInt() == 0;
    case QMetaType::Bool:
        return !value.toBool();
    default:
        return false;
    }
}

// The style hint picks a fallback face and does not survive the storage's
// format table: it is left to the font itself.
void setFont(QTextCharFormat& format, const QFont& font) {
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.clearProperty(QTextFormat::FontStyleHint);
    format.clearProperty(QTextFormat::FontStyleStrategy);
    // Tracking is the block's, set on its own.
    format.clearProperty(QTextFormat::FontLetterSpacing);
    format.clearProperty(QTextFormat::FontLetterSpacingType);
    format.clearProperty(QTextFormat::FontWordSpacing);
}

bool differs(const QTextFormat& current, const QTextFormat& wanted) {
    const QMap<int, QVariant> props = wanted.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        if (current.property(it.key()) != it.value() &&
            !(!current.hasProperty(it.key()) && isDefault(it.value())))
            return true;
    return false;
}

// `current` with the properties of `wanted` written over it and the keys of
// `remove` taken out.
template <typename Format>
Format mergedFormat(Format current, const QTextFormat& wanted, const std::vector<int>& remove) {
    const QMap<int, QVariant> props = wanted.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        current.setProperty(it.key(), it.value());
    for (int p : remove)
        current.clearProperty(p);
    return current;
}

// The style of a text run from its marks and its paragraph's kind; keys it
// must lose go into `remove`.
QTextCharFormat textRunStyle(const QTextCharFormat& current, Block kind, const PageStyle::Look& look,
                             const PageStyle::Palette& palette, bool inQuote, std::vector<int>& remove) {
    QTextCharFormat style;
    const bool bold = flag(current, PageKey::bold);
    const bool italic = flag(current, PageKey::italic);
    const bool code = flag(current, PageKey::code);
    const QFont font = PageStyle::font(kind, bold, italic, code, look);
    setFont(style, font);
    QColor colour = palette.fg;
    if (kind == Block::h6 || kind == Block::quote || inQuote) colour = palette.fg2;
    if (kind == Block::done) colour = palette.fg3;
    const bool link = current.hasProperty(PageTextBridge::property(PageKey::link));
    if (link) colour = palette.accent;
    style.setForeground(colour);
    const PageStyle::Metrics m = PageStyle::metrics(kind, look);
    PageStyle::setTracking(style, m.tracking * m.size);
    // A done to-do's line is drawn by the page in its own colour, over the
    // whole row; the text's own strike line is for struck runs elsewhere.
    const bool struck = kind != Block::done && flag(current, PageKey::strike);
    style.setFontStrikeOut(struck);
    if (code)
        style.setBackground(palette.fill);
    else if (kind != Block::code && current.hasProperty(QTextFormat::BackgroundBrush))
        remove.push_back(QTextFormat::BackgroundBrush);
    if (link) {
        style.setAnchor(true);
        const QVariant href = current.property(PageTextBridge::property(PageKey::link));
        style.setAnchorHref(href.toString());
    }
    return style;
}

struct Piece {
    int position;
    int length;
    QTextCharFormat format;
};

void restyleRun(Writer& writer, const Piece& fragment, Block kind, const PageStyle::Look& look,
                const PageStyle::Palette& palette, bool inQuote, bool attachmentParagraph) {
    const QTextCharFormat& current = fragment.format;
    QTextCharFormat wanted;
    std::vector<int> remove;
    if (attachmentParagraph) {
        if (current.objectType() != PageTextBridge::attachmentObjectType)
            setFont(wanted, PageStyle::attachmentFont());
        wanted.setForeground(palette.fg);
    } else {
        wanted = textRunStyle(current, kind, look, palette, inQuote, remove);
    }
    if (!differs(current, wanted) && remove.empty()) return;
    const QTextCharFormat next = mergedFormat(current, wanted, remove);
    QTextCursor& c = writer.cursor();
    c.setPosition(fragment.position);
    c.setPosition(fragment.position + fragment.length, QTextCursor::KeepAnchor);
    c.setCharFormat(next);
}

void restyleBlock(Writer& writer, const QTextBlock& block, const PageStyle::Look& look,
                  const PageStyle::Palette& palette) {
    const Block kind = PageStyle::block(block);
    const QTextBlockFormat current = block.blockFormat();
    const ParagraphSpacing spacing = paragraphSpacing(block, look);
    const bool first = !block.previous().isValid();
    const bool last = !block.next().isValid();
    const double previousAfter = first ? 0 : paragraphSpacing(block.previous(), look).after;

    QTextBlockFormat wanted;
    wanted.setTopMargin(first ? 0 : spacing.before + previousAfter);
    wanted.setBottomMargin(last ? spacing.after : 0);
    wanted.setTextIndent(0);
    const bool attachment = kind == Block::raw && blockAttachmentOf(block) != nullptr;
    const bool inQuote = kind != Block::quote && flag(current, PageKey::inQuote);
    std::vector<int> remove;
    if (attachment) {
        wanted.setLeftMargin(0);
        wanted.setRightMargin(0);
        // The object's own height, not a fixed line.
        if (current.hasProperty(QTextFormat::LineHeight))
            remove = {QTextFormat::LineHeight, QTextFormat::LineHeightType};
    } else {
        wanted.setLeftMargin(PageStyle::indent(kind, depthOf(block)) +
                             (inQuote ? PageStyle::quoteIndent : 0));
        wanted.setRightMargin(kind == Block::code ? -PageStyle::codeTailIndent : 0);
        wanted.setLineHeight(PageStyle::lineHeight(kind, look), QTextBlockFormat::FixedHeight);
    }
    if (differs(current, wanted) || !remove.empty()) {
        QTextCursor& c = writer.cursor();
        c.setPosition(block.position());
        c.setBlockFormat(mergedFormat(current, wanted, remove));
    }
    // Writing formats can split and join fragments: read them all first.
    std::vector<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        pieces.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
    for (const Piece& piece : pieces)
        restyleRun(writer, piece, kind, look, palette, inQuote, attachment);
    // The separator's format gives an empty paragraph its height and the
    // caret its size there, and it is what the first typed character takes:
    // it carries the whole style of a plain run, so typing writes no style.
    if (block.length() == 1 && !attachment) {
        const QTextCharFormat current = block.charFormat();
        std::vector<int> remove;
        QTextCharFormat wantedChar = textRunStyle(current, kind, look, palette, inQuote, remove);
        // The separator is no link and no code.
        wantedChar.clearProperty(QTextFormat::IsAnchor);
        wantedChar.clearProperty(QTextFormat::AnchorHref);
        if (differs(current, wantedChar) || !remove.empty()) {
            QTextCursor& c = writer.cursor();
            c.setPosition(block.position());
            c.setBlockCharFormat(mergedFormat(current, wantedChar, remove));
        }
    }
}

} // namespace

Block PageStyle::block(const QTextBlock& b) {
    if (!b.isValid()) return Block::p;
    const QVariant v = b.blockFormat().property(PageTextBridge::property(PageKey::block));
    return blockFromText(v.toString()).value_or(Block::p);
}

Block PageStyle::block(int index, const QTextDocument* document) {
    if (!document) return Block::p;
    return block(document->findBlock(std::clamp(index, 0, document->characterCount() - 1)));
}

PageStyle::Spacing PageStyle::spacing(int index, const QTextDocument* document) {
    if (!document || index < 0 || index >= document->characterCount()) return {};
    const QTextBlock b = document->findBlock(index);
    if (auto a = blockAttachmentOf(b)) {
        const AttachmentSpace space = attachmentSpace(a->kind());
        return {0, 0, space.before, space.after};
    }
    return spacing(block(b), kindOf(b.previous()), kindOf(b.next()), look(document));
}

void PageStyle::restyleParagraph(QTextDocument* document, const QTextBlock& block, const Look& look,
                                 const Palette& palette) {
    Writer writer(document);
    restyleBlock(writer, block, look, palette);
}

void PageStyle::restyle(QTextDocument* document, int start, int length, bool whole,
                        const std::optional<Look>& look) {
    if (!document) return;
    const Look l = look ? *look : PageStyle::look(document);
    const Palette& p = palette(l);
    const int count = document->characterCount();
    QTextBlock from = whole ? document->begin() : document->findBlock(std::clamp(start, 0, count - 1));
    const int end = whole ? count : std::clamp(start + std::max(length, 0), 0, count - 1);
    Writer writer(document);
    for (QTextBlock b = from; b.isValid(); b = b.next()) {
        restyleBlock(writer, b, l, p);
        if (b.position() + b.length() > end) break;
    }
}

void PageStyle::restyleAround(QTextDocument* document, int location, int length) {
    if (!document) return;
    const int count = document->characterCount();
    QTextBlock first = document->findBlock(std::clamp(location, 0, count - 1));
    if (first.previous().isValid()) first = first.previous();
    const int lastIndex = std::clamp(length > 0 ? location + length - 1 : location, 0, count - 1);
    QTextBlock last = document->findBlock(lastIndex);
    if (last.next().isValid()) last = last.next();
    restyle(document, first.position(), last.position() + last.length() - 1 - first.position(), false);
}

} // namespace corbelia
