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
// the engine starts. Names under ".example" lead to this computer, so that
// pages named by a host stay on the tests' own servers.
const bool engineForTests = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu \"--host-resolver-rules=MAP *.example 127.0.0.1\"");
    return true;
}();

} // namespace
