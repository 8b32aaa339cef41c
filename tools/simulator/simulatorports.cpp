/*
 * Makes the ports object for the chosen MIDI system and gives each system's display name; any
 * System other than Jack gets the ALSA ports.
 */
#include "tools/simulator/simulatorports.h"

#include "tools/simulator/alsasimulatorports.h"
#include "tools/simulator/jacksimulatorports.h"

std::unique_ptr<SimulatorPorts> SimulatorPorts::create(System system)
{
    if (system == System::Jack)
        return std::make_unique<JackSimulatorPorts>();
    return std::make_unique<AlsaSimulatorPorts>();
}

QString SimulatorPorts::systemName(System system)
{
    return system == System::Jack ? QStringLiteral("JACK") : QStringLiteral("ALSA");
}
