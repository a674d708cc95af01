#pragma once

#include <QString>
#include <vector>

namespace corbelia {

// The font files Qt's font list is made from. Debian packs some fonts three
// times over (a plain TrueType file beside WOFF and WOFF2 copies of it), and
// Qt keeps whichever fontconfig lists last, the WOFF2 copy. FreeType unpacks
// a WOFF2 file whole each time a face of it is opened, and every thread that
// draws text opens faces of its own: the symbols' font took about 5 ms to
// open where its plain file takes under one, and the pool's threads, which
// open faces one at a time, waited on each other for it. So the packed
// copies of faces that also come as a plain file are left out of fontconfig's
// configuration for this process; a face that only comes packed stays.
class FontFiles {
public:
    struct Face {
        QString file;
        QString family;
        QString style;
        int index = 0;
    };

    FontFiles() = delete;

    // The packed files among `faces` whose family, style and index are also
    // those of a face in a plain file, in the order given.
    static std::vector<QString> packedCopies(const std::vector<Face>& faces);

    // Reads fontconfig's configuration and makes it, with those copies left
    // out, the current one. Any thread, before anything of the process reads
    // fonts; fontconfig's own errors leave its usual configuration to be
    // made as before.
    static void preferPlainFiles();
};

} // namespace corbelia
