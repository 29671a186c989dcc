#pragma once

#include "bridge/TKestrovaScheme.h"
#include "shell/ViewGraphics.h"

#include <QApplication>
#include <QTest>

#include <unistd.h>

namespace kestrova::test {

// Runs one window-test object the way the program starts: a fixed locale and
// time zone, the page scheme registered before the application exists, and
// the browser engine's sandbox off only for root (which it refuses), and the
// views drawing as the program's do.
template <typename TTest>
int RunWindowTest(int argc, char** argv)
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("TZ", "UTC");
    TKestrovaScheme::Register();
    QApplication app(argc, argv);
    ChooseViewGraphics();
    TTest test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace kestrova::test
