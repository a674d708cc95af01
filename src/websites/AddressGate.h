#pragma once

#include <QUrl>
#include <QtGlobal>
#include <memory>

namespace corbelia {

// The one way out of this computer for the pages a capture loads: a web
// proxy on 127.0.0.1, run on a thread of its own, through which the web
// engine sends every request of every frame, picture and script (those to
// this computer's own loopback addresses go direct, and the capture's
// request check refuses them by their written address). For each connection
// the gate looks the name up once (the same answer the capture's check got),
// refuses it unless every address is public or the person typed that host
// and port, and connects to exactly the address it checked, so a name cannot
// lead to this computer or its network between the check and the
// connection.
class AddressGate {
public:
    // Takes the gate's port, listening on it, and names it in the web
    // engine's flags, which the engine reads from the environment: once,
    // before any thread of the program runs (threads read the environment,
    // and a read beside a change can crash), so the launch does it before
    // its application object. False when no port could be had.
    static bool prepare();
    // Starts the gate once, on the port prepare() took when it did; false
    // when it could not start (the captures then rely on their own checks
    // alone, and the log says so). Main thread.
    static bool start();
    // Starts the gate, with the web engine sending its traffic through it:
    // call before the first web view or profile is made. A process that did
    // not prepare the gate (a test's) has the environment changed now; the
    // program's launch prepared it before it started any thread. Main thread.
    static bool guardWebEngine();
    // The gate's port on 127.0.0.1, 0 before it runs or when it could not.
    static quint16 port();

    // While the returned value is held, the host and port of `url` may be
    // reached whatever they resolve to: an address the person typed, which
    // may be on their own network.
    using Allowance = std::shared_ptr<void>;
    static Allowance allow(const QUrl& url);
};

} // namespace corbelia
