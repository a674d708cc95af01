// Linked into the test programs that run the web engine.
#include <QByteArray>
#include <QtGlobal>

// The engine's own code frees some objects through a base type; the
// sanitizer is told before it starts.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace {

// Tests run as root, where the engine's sandbox cannot start, and the
// offscreen platform has no GPU: both are for these tests only, set before
// the engine starts. The engine itself finds no name but this computer's:
// the names a capture's pages use are looked up by the capture's gate, from
// the tests' stand-ins, so nothing is looked up off this computer and a
// page that went around the gate would not load.
const bool engineForTests = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost\"");
    return true;
}();

} // namespace
