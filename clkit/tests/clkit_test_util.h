#pragma once

// What the Camera Link tests share: the fixture device module's file, the
// CLProtocol configuration that lists ports and modules, and the simulated
// cameras.

#include "ClSerial/SimSerial.h"
#include "GenTL/TLInfo.h"

#include <string>
#include <vector>

namespace ClkitTest {

// The fixture module's file, as the adapter loads it.
std::string fixturePath(bool withoutIsParamSupported = false);
// A device-id template naming the fixture module ("folder#file#tail").
std::string fixtureTemplate(bool withoutIsParamSupported = false, std::string const& tail = "FIXTURE");

// Whether the process has the module at that path loaded now.
bool moduleLoaded(std::string const& path);
void setEnvironment(char const* name, char const* value);

// Writes the CLProtocol configuration and points the module at it for the
// test's life; a camera on each listed port, back at its defaults.
class CConfig {
public:
    CConfig(std::vector<std::string> const& ports, std::vector<std::string> const& templates);
    ~CConfig();
    void rewrite(std::vector<std::string> const& ports, std::vector<std::string> const& templates);
    CConfig(CConfig const&) = delete;
    CConfig& operator=(CConfig const&) = delete;

private:
    std::string m_path;
};

ClSerial::CSimCamera& camera(std::string const& portId);
// How many requests of one kind the camera saw.
std::size_t countRequests(std::string const& portId, int op);
// The requests besides the heartbeat's reads of register 0.
std::size_t callerRequests(std::string const& portId);
std::string value(Corvane::VQGenTL::CTLInfo const& info, char const* name);

}  // namespace ClkitTest
