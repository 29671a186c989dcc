/*
 * Adds the engine's switches to the environment variable that Qt WebEngine takes its command line
 * from, keeping what is already there and leaving it alone on a second call.
 */
#include "bridge/EngineSwitches.h"

#include <QtGlobal>

namespace kestrova {

QByteArray EngineSwitches()
{
    return QByteArrayLiteral("--force-webrtc-ip-handling-policy=disable_non_proxied_udp"
                             " --host-resolver-rules=\"MAP * ~NOTFOUND\"");
}

void AppendEngineSwitches()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    if (flags.contains(EngineSwitches()))
        return; // already there (a second call)
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + EngineSwitches());
}

} // namespace kestrova
