#include "CLProtocol/CLPort.h"

#include "ClSerial/SerialPort.h"
#include "GCBase/GCException.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace CLProtocol {

namespace {

// Which ports and device modules exist is read, on every call, from the
// file that LENSMARK_CLPROTOCOL_CONFIG names: lines "port ID" and
// "template TEXT"; other lines are ignored. Without the variable the
// machine has neither.
void readConfiguration(char const* kind, GenIVoz::gcstring_vector& out)
{
    char const* path = std::getenv("LENSMARK_CLPROTOCOL_CONFIG");
    if (!path || !*path)
        return;
    std::ifstream file(path);
    if (!file) {
        std::string text = std::string("cannot read the port configuration ") + path;
        throw GenIVoz::RuntimeException(text.c_str(), __FILE__, __LINE__);
    }
    std::string const prefix = std::string(kind) + " ";
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0 && line.size() > prefix.size())
            out.push_back(GenIVoz::gcstring(line.substr(prefix.size())));
    }
}

}  // namespace

void CCLPort::GetPortIDs(GenIVoz::gcstring_vector& portIds) { readConfiguration("port", portIds); }

ISerialAdapter* CCLPort::GetPort(GenIVoz::gcstring const& portId)
{
    GenIVoz::gcstring_vector ids;
    readConfiguration("port", ids);
    for (auto const& id : ids)
        if (id == portId)
            return ClSerial::serialPort(id.str());
    return nullptr;
}

void CCLPort::GetDeviceIDTemplates(GenIVoz::gcstring_vector& templates) { readConfiguration("template", templates); }

}  // namespace CLProtocol
