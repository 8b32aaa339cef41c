#pragma once
// The start of every cross-process test on JACK: no client may start a
// server behind the run's back, and without a reachable server the test
// skips, unless EDITOR_E2E_REQUIRE_JACK=1 says one must be there, in which
// case it fails. The simulator program must have been built. A macro, as
// QSKIP and QFAIL return from the test function that uses them.

#include "tools/simulator/jacksimulatorports.h"
#include "tools/simulator/simulatorprocess.h"

#include <QFileInfo>
#include <QTest>

#define EDITOR_REQUIRE_JACK_AND_SIMULATOR()                                                                  \
    do {                                                                                                     \
        qputenv("JACK_NO_START_SERVER", "1");                                                                \
        if (!JackSimulatorPorts::probeServer()) {                                                            \
            if (qgetenv("EDITOR_E2E_REQUIRE_JACK") == "1")                                                   \
                QFAIL("No JACK server is reachable, and EDITOR_E2E_REQUIRE_JACK=1 requires one: "            \
                      "the cross-process test cannot run.");                                                 \
            QSKIP("No JACK server is reachable: start one (jackd -S -t 100 --no-realtime -d dummy -p 64) "   \
                  "to run the cross-process test.");                                                         \
        }                                                                                                    \
        QVERIFY2(QFileInfo(SimulatorProcess::programPath()).isExecutable(),                                  \
                 qPrintable(SimulatorProcess::programPath() + QStringLiteral(" is missing")));               \
    } while (false)
