#pragma once

#include "office/word/DocxReader.h"
#include "office/ReadBudget.h"

#include <QStringList>

namespace corbelia {

// Walks the elements of one Word body or note, in document order, into
// DNode values. Stateful: complex fields, deleted paragraph marks and the
// pictures of VML shapes carry from one element to the next, so one reader
// serves one walk on one thread.
class BodyReader {
public:
    // Pictures are charged to `budget`, the file's: past it they are left
    // out (and the file's reader refuses the whole file).
    BodyReader(const ZipArchive& zip, QString base, Relationships rels, const ContentTypes& types,
               const Styles& styles, const Numbering& numbering, ReadBudget& budget)
        : m_zip(zip), m_base(std::move(base)), m_rels(std::move(rels)), m_types(types), m_styles(styles),
          m_numbering(numbering), m_budget(budget)
    {
    }

    std::vector<DNode> readAll(const std::vector<const XNode*>& elements);
    std::vector<DNode> walk(const XNode& element);
    // True while an element walked so far is still needed by the next ones
    // (a field begun, a deleted paragraph mark): until then the walked
    // elements must stay.
    bool holdsElements() const { return !m_fields.empty() || !m_deleted.empty(); }

    static bool isOn(const XNode* element);
    static bool isCodeRun(const XNode& run);
    static bool hasLeftBar(const XNode* border);

private:
    struct Field {
        enum class Kind { begin, hyperlink, checkbox, other };
        Kind kind = Kind::other;
        const XNode* element = nullptr; // begin
        std::optional<QString> target;  // hyperlink
        bool checked = false;           // checkbox
    };

    std::vector<DNode> children(const XNode& element);
    std::vector<DNode> paragraph(const XNode& p);
    DNode run(const XNode& r);
    std::vector<DNode> fieldChar(const XNode& element);
    Field resolveField(const Field& begin) const;
    std::optional<QString> openHyperlinkField() const;
    std::vector<DNode> symbol(const XNode& element) const;
    std::vector<DNode> hyperlink(const XNode& element);
    std::vector<DNode> table(const XNode& element);
    std::vector<DNode> row(const XNode& element);
    DNode cell(const XNode& element);
    std::vector<DNode> contentControl(const XNode& element);
    std::vector<DNode> drawing(const XNode& element);
    std::shared_ptr<DocPicture> picture(const QString& relationshipId, const std::optional<QString>& link) const;

    const ZipArchive& m_zip;
    QString m_base;
    Relationships m_rels;
    const ContentTypes& m_types;
    const Styles& m_styles;
    const Numbering& m_numbering;
    ReadBudget& m_budget;
    // Each picture part read once, however many drawings show it.
    mutable QHash<QString, std::optional<QByteArray>> m_pictures;
    std::vector<Field> m_fields;
    QStringList m_instr;
    std::vector<const XNode*> m_deleted;
    std::vector<DNode> m_extra;
};

} // namespace corbelia
