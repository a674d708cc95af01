#pragma once

#include "office/slides/Deck.h"
#include "platform/ZipWriter.h"

#include <QString>

#include <map>

namespace corbelia::test {

// A small presentation package written by hand: one master with a theme,
// one layout and the given slides, each an XML fragment placed inside
// "p:cSld/p:spTree" (or a whole slide element when it starts with "<p:sld").
struct SlidePackage {
    QString size = QStringLiteral("<p:sldSz cx=\"9144000\" cy=\"6858000\"/>");
    QString masterTree;
    QString masterExtra = QStringLiteral("<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                                         "accent2=\"accent2\" hlink=\"hlink\"/>");
    QString layoutTree;
    QString layoutAttributes;
    QString themeFormat; // the inside of "a:fmtScheme"
    QString tableStyles;
    QStringList slides;
    std::map<QString, QByteArray> media; // "ppt/media/x.png" -> bytes, linked from each slide as rIdM<n>

    static QString ns()
    {
        return QStringLiteral("xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                              "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");
    }

    QByteArray bytes() const
    {
        const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
        auto rels = [](const QString& inner) {
            return (QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                    inner + QStringLiteral("</Relationships>"))
                .toUtf8();
        };
        auto one = [&](const QString& id, const QString& type, const QString& target) {
            return QStringLiteral("<Relationship Id=\"%1\" Type=\"%2%3\" Target=\"%4\"/>").arg(id, rel, type, target);
        };
        ZipWriter w;
        w.add(QStringLiteral("_rels/.rels"), rels(one("rId1", "officeDocument", "ppt/presentation.xml")));
        QString ids, presRels = one("rIdM", "slideMaster", "slideMasters/slideMaster1.xml");
        for (int i = 0; i < slides.size(); ++i) {
            ids += QStringLiteral("<p:sldId id=\"%1\" r:id=\"rIdS%2\"/>").arg(256 + i).arg(i + 1);
            presRels += one(QStringLiteral("rIdS%1").arg(i + 1), "slide", QStringLiteral("slides/slide%1.xml").arg(i + 1));
        }
        if (!tableStyles.isEmpty()) {
            presRels += one("rIdT", "tableStyles", "tableStyles.xml");
            w.add(QStringLiteral("ppt/tableStyles.xml"),
                  (QStringLiteral("<a:tblStyleLst %1>%2</a:tblStyleLst>").arg(ns(), tableStyles)).toUtf8());
        }
        w.add(QStringLiteral("ppt/presentation.xml"),
              QStringLiteral("<p:presentation %1><p:sldIdLst>%2</p:sldIdLst>%3</p:presentation>").arg(ns(), ids, size).toUtf8());
        w.add(QStringLiteral("ppt/_rels/presentation.xml.rels"), rels(presRels));
        w.add(QStringLiteral("ppt/slideMasters/slideMaster1.xml"),
              QStringLiteral("<p:sldMaster %1><p:cSld><p:spTree>%2</p:spTree></p:cSld>%3</p:sldMaster>")
                  .arg(ns(), masterTree, masterExtra)
                  .toUtf8());
        w.add(QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
              rels(one("rId1", "theme", "../theme/theme1.xml") + one("rId2", "slideLayout", "../slideLayouts/slideLayout1.xml")));
        w.add(QStringLiteral("ppt/slideLayouts/slideLayout1.xml"),
              QStringLiteral("<p:sldLayout %1 %2><p:cSld><p:spTree>%3</p:spTree></p:cSld></p:sldLayout>")
                  .arg(ns(), layoutAttributes, layoutTree)
                  .toUtf8());
        w.add(QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
              rels(one("rId1", "slideMaster", "../slideMasters/slideMaster1.xml")));
        w.add(QStringLiteral("ppt/theme/theme1.xml"),
              QStringLiteral("<a:theme %1><a:themeElements><a:clrScheme name=\"t\">"
                             "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
                             "<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2><a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>"
                             "<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1><a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>"
                             "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink></a:clrScheme>"
                             "<a:fontScheme name=\"f\"><a:majorFont><a:latin typeface=\"Liberation Serif\"/></a:majorFont>"
                             "<a:minorFont><a:latin typeface=\"Liberation Sans\"/></a:minorFont></a:fontScheme>"
                             "<a:fmtScheme name=\"m\">%2</a:fmtScheme></a:themeElements></a:theme>")
                  .arg(ns(), themeFormat)
                  .toUtf8());
        QString mediaRels;
        int m = 0;
        for (const auto& [path, data] : media) {
            w.add(path, data);
            mediaRels += one(QStringLiteral("rIdM%1").arg(++m), "image", QStringLiteral("../") + path.mid(4));
        }
        for (int i = 0; i < slides.size(); ++i) {
            const QString& s = slides[i];
            const QString xml = s.startsWith(QLatin1String("<p:sld"))
                ? s
                : QStringLiteral("<p:sld %1><p:cSld><p:spTree>%2</p:spTree></p:cSld></p:sld>").arg(ns(), s);
            w.add(QStringLiteral("ppt/slides/slide%1.xml").arg(i + 1), xml.toUtf8());
            w.add(QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(i + 1),
                  rels(one("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + mediaRels));
        }
        return w.finish();
    }

    std::shared_ptr<Deck> open() const { return Deck::open(bytes()); }
};

// A rectangle shape with an id, a frame in EMU and the given "p:spPr"
// inside and text body.
inline QString shape(const QString& spPr, const QString& txBody = {}, const QString& nvPr = {},
                     const QString& extra = {})
{
    return QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>%3</p:nvPr></p:nvSpPr>"
                          "<p:spPr>%1</p:spPr>%4%2</p:sp>")
        .arg(spPr, txBody.isEmpty() ? QString() : QStringLiteral("<p:txBody><a:bodyPr/>%1</p:txBody>").arg(txBody), nvPr, extra);
}

inline QString xfrm(qint64 x, qint64 y, qint64 cx, qint64 cy, const QString& attributes = {})
{
    return QStringLiteral("<a:xfrm %5><a:off x=\"%1\" y=\"%2\"/><a:ext cx=\"%3\" cy=\"%4\"/></a:xfrm>")
        .arg(x).arg(y).arg(cx).arg(cy).arg(attributes);
}

} // namespace corbelia::test
