/*
 * Loads a fontconfig configuration, lists its faces, and feeds the packed files that have a plain
 * twin back into it as a reject rule. Faces pass from listedFaces() through packedCopies() and
 * literalGlob() to rejection(). The configuration becomes the process's current one only once its
 * font set stands, rebuilt if a rule was added.
 */
#include "platform/FontFiles.h"

#include <QFile>
#include <fontconfig/fontconfig.h>
#include <set>
#include <tuple>

namespace corbelia {

namespace {

bool packed(const QString& file)
{
    return file.endsWith(QLatin1String(".woff"), Qt::CaseInsensitive) ||
           file.endsWith(QLatin1String(".woff2"), Qt::CaseInsensitive);
}

bool plain(const QString& file)
{
    for (const char* suffix : {".ttf", ".otf", ".ttc", ".otc"})
        if (file.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

// Takes the first value only, so a face with several family names goes by its first. The pointer
// belongs to the pattern; the QString is a copy.
QString fontString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

std::vector<FontFiles::Face> listedFaces(FcConfig* config)
{
    std::vector<FontFiles::Face> faces;
    FcPattern* any = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_STYLE, FC_INDEX, nullptr);
    if (FcFontSet* set = any && objects ? FcFontList(config, any, objects) : nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FontFiles::Face face;
            // The file name as fontconfig keeps it, bytes of the file system.
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
            face.file = QFile::decodeName(reinterpret_cast<const char*>(file));
            face.family = fontString(set->fonts[i], FC_FAMILY);
            face.style = fontString(set->fonts[i], FC_STYLE);
            // The result needs no check: a pattern without an index leaves the field at 0.
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &face.index);
            faces.push_back(std::move(face));
        }
        // The file names and strings lie in the set's patterns, so it is freed only after the
        // faces hold their copies.
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (any) FcPatternDestroy(any);
    return faces;
}

// A name matched literally: fontconfig's globs know no escape, so a file
// whose name holds a wildcard is left in rather than risk leaving out others.
bool literalGlob(const QString& file)
{
    return !file.contains(u'*') && !file.contains(u'?');
}

QByteArray rejection(const std::vector<QString>& files)
{
    QByteArray xml = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont>";
    // The ampersand goes first, or it would escape the other two again: "a<b" must become
    // "a&lt;b", not "a&amp;lt;b".
    for (const QString& file : files)
        xml += "<glob>" + QFile::encodeName(file).replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;") +
               "</glob>";
    return xml + "</rejectfont></selectfont></fontconfig>";
}

} // namespace

std::vector<QString> FontFiles::packedCopies(const std::vector<Face>& faces)
{
    using Key = std::tuple<QString, QString, int>;
    // Plain faces are gathered in a pass of their own, so it does not matter whether a plain file
    // is listed before or after its copy.
    std::set<Key> plainFaces;
    for (const Face& face : faces)
        if (plain(face.file)) plainFaces.insert({face.family, face.style, face.index});
    std::vector<QString> copies;
    std::set<QString> taken;
    // With A.ttf and A.woff2 of the same family, style and index, A.woff2 is returned; a B.woff2
    // with no plain twin is not. The insert comes last and lists a file of several faces once.
    for (const Face& face : faces)
        if (packed(face.file) && plainFaces.count({face.family, face.style, face.index}) &&
            taken.insert(face.file).second) {
            copies.push_back(face.file);
        }
    return copies;
}

void FontFiles::preferPlainFiles()
{
    // Qt would read the same configuration and fonts at its first font; only
    // the second build of the font set, from the caches just read, is extra.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    std::vector<QString> copies;
    for (QString& file : packedCopies(listedFaces(config)))
        if (literalGlob(file)) copies.push_back(std::move(file));
    bool ready = true;
    if (!copies.empty()) {
        const QByteArray xml = rejection(copies);
        // The font set was built before the rule existed, so it is built again for the rule to
        // take effect.
        ready = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.constData()), FcFalse) &&
                FcConfigBuildFonts(config);
    }
    // The current configuration keeps a reference of its own, so the call below drops only this
    // function's.
    if (ready) FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

} // namespace corbelia
