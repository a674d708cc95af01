#pragma once

class QString;

namespace corbelia {

// The launch's reading of the fonts, off the main thread: the first text a
// window measures otherwise reads fontconfig's configuration and then Qt's
// font list, some ten milliseconds, while the main thread waits. Both are
// read once the application object is made, one after the other, beside
// the launch's first steps.
class FontsAhead {
public:
    // Starts fontconfig's read of the system's configuration (the plain
    // files of fonts preferred to their packed copies) on a thread of its
    // own. Once the application object is made: nothing may change the
    // process's environment, which the thread reads, until the wait.
    static void readConfiguration();
    // Until that read is done, when one was started: the main thread waits
    // before its first text is measured, which would otherwise read the
    // configuration a second time beside it.
    static void waitForConfiguration();

    // Until Qt's font list is whole, when its read was started: Qt looks a
    // family up in the list without its lock, and a lookup beside the read
    // that fills it crashes. Any thread, before its first lookup of a
    // family (the fonts of Fonts.h wait here; a folder below this one
    // waits on ReadAhead::fontList(), the same wait).
    static void waitForList();
    // Whether Qt's font list holds `family`, asked once the list is whole.
    // Any thread.
    static bool hasFamily(const QString& family);

    // Starts reading Qt's font list once the configuration is read. The
    // list is of the application object, which must outlive the read: the
    // object waits for it as it goes, so it is made after the application
    // object, in the same scope, before any thread asks for a font.
    FontsAhead();
    ~FontsAhead();
    FontsAhead(const FontsAhead&) = delete;
    FontsAhead& operator=(const FontsAhead&) = delete;
};

} // namespace corbelia
