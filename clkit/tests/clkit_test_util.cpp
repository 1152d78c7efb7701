/*
 * Sets up what the Clkit tests share: a temporary configuration naming ports and device modules,
 * the paths of the fixture modules, and counters over the requests a simulated camera recorded. A
 * CConfig must outlive the calls that read the configuration, since its destructor unsets the
 * environment variable and deletes the file.
 */
#include "clkit_test_util.h"

#include "ClSerial/SimProtocol.h"

#include <cstdio>
#include <fstream>

namespace ClkitTest {

std::string fixturePath(bool withoutIsParamSupported)
{
    return std::string(CLFIXTURE_DIR) + "/" + (withoutIsParamSupported ? CLFIXTURE_NOPARAM_FILE : CLFIXTURE_FILE);
}

std::string fixtureTemplate(bool withoutIsParamSupported, std::string const& tail)
{
    // The folder#file#tail form that discoveryDeviceList splits back into a module path.
    return std::string(CLFIXTURE_DIR) + "#" + (withoutIsParamSupported ? CLFIXTURE_NOPARAM_FILE : CLFIXTURE_FILE) +
           "#" + tail;
}

CConfig::CConfig(std::vector<std::string> const& ports, std::vector<std::string> const& templates)
    : m_path("clprotocol_test.cfg")
{
    rewrite(ports, templates);
    // Set after rewrite has closed the file, so a reader that follows the variable finds it
    // complete.
    setEnvironment("LENSMARK_CLPROTOCOL_CONFIG", m_path.c_str());
}

CConfig::~CConfig()
{
    setEnvironment("LENSMARK_CLPROTOCOL_CONFIG", nullptr);
    std::remove(m_path.c_str());
}

void CConfig::rewrite(std::vector<std::string> const& ports, std::vector<std::string> const& templates)
{
    std::ofstream file(m_path.c_str(), std::ios::trunc);
    file << "# ports and device modules of this test\n";
    for (auto const& port : ports) {
        file << "port " << port << "\n";
        // Rewriting also resets the camera of each listed port, so settings made on it earlier are
        // lost.
        camera(port).reset();
    }
    for (auto const& text : templates)
        file << "template " << text << "\n";
}

ClSerial::CSimCamera& camera(std::string const& portId) { return ClSerial::simulatedCamera(portId); }

std::size_t countRequests(std::string const& portId, int op)
{
    std::size_t n = 0;
    for (auto const& r : camera(portId).requests())
        n += r.op == op;
    return n;
}

std::size_t callerRequests(std::string const& portId)
{
    std::size_t n = 0;
    // Reads of register 0 are left out because the heartbeat makes them; a caller's own read of
    // address 0 goes uncounted as well.
    for (auto const& r : camera(portId).requests())
        n += !(r.op == ClSerial::opRead && r.address == 0);
    return n;
}

std::string value(Corvane::VQGenTL::CTLInfo const& info, char const* name)
{
    std::string v;
    info.getMetaValue(name, v);
    return v;
}

}  // namespace ClkitTest
