#pragma once

// The transport layer's description of a network card or a camera: key and
// value texts in the order they were added. Keys may repeat; look-ups take
// the first pair with the key.

#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace VQGenTL {

class CTLInfo {
public:
    CTLInfo() = default;

    unsigned short getCount() const;
    void addMeta(std::string const& name, std::string const& value);
    bool getMeta(unsigned short index, std::string& name, std::string& value) const;
    bool getMetaValue(std::string const& name, std::string& value) const;
    bool updateMetaValue(std::string const& name, std::string const& value);
    // Appends every key, once per pair, without clearing names first.
    void getMetaNames(std::vector<std::string>& names) const;

    // Equal when both hold the same pairs, in any order. A key of this
    // record that the other lacks is reported by the other's look-up.
    bool operator==(CTLInfo const& other) const;

private:
    std::vector<std::pair<std::string, std::string>> m_metas;
};

}  // namespace VQGenTL
}  // namespace Corvane
