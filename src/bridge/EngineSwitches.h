#pragma once

#include <QByteArray>

namespace kestrova {

// The browser engine's switches that the views need: they close every way
// out of a page that the request filter (TLocalOnlyInterceptor) does not
// see. WebRTC sends its STUN and TURN packets itself, and WebTransport,
// preconnects and DNS prefetches open connections without a request; the
// program needs none of them. Two switches close all of these:
//  - WebRTC may use no UDP that does not go through a proxy, so it gathers
//    no candidates and sends no STUN or TURN packet over UDP;
//  - every host name and address resolves to nothing, so whatever still
//    opens a connection of its own (TURN over TCP, WebTransport, a
//    preconnect, a prefetch) reaches no one. Pages come from files and our
//    scheme, which resolve no host.
QByteArray EngineSwitches();

// Appends EngineSwitches() to QTWEBENGINE_CHROMIUM_FLAGS, after whatever
// the user set there (the engine reads that variable once, when the first
// view is made; a switch given twice takes the later value, ours).
void AppendEngineSwitches();

} // namespace kestrova
