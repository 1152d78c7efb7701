#pragma once

// The description record of a transport object: an ordered list of
// (name, value) texts. It names a network card or port, or holds what a
// camera said about itself; names may repeat and lookups take the first.

#include "GenTL/Config.h"

#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace VQGenTL {

class GENTL_API CTLInfo {
public:
    CTLInfo();
    CTLInfo(CTLInfo const& other);
    CTLInfo& operator=(CTLInfo const& other);
    ~CTLInfo();

    // Appends even when the name is already there.
    void addMeta(std::string const& name, std::string const& value);
    unsigned short getCount() const;
    // Error 1 for an index past the end; the outputs stay untouched.
    bool getMeta(unsigned short index, std::string& name, std::string& value) const;
    // Error 2 when no pair has that name.
    bool getMetaValue(std::string const& name, std::string& value) const;
    // Changes the first pair of that name only; never adds one.
    bool updateMetaValue(std::string const& name, std::string const& value);
    // Appends to what names already holds.
    void getMetaNames(std::vector<std::string>& names) const;
    // Same pairs in any order, repeated names included, so that a record
    // equals its copy and equality holds both ways. A name the other lacks
    // goes through its failing look-up (error 2).
    bool operator==(CTLInfo const& other) const;
    // The same; the name the other libraries were built against.
    bool operator==(CTLInfo const& other);

private:
    std::vector<std::pair<std::string, std::string>> m_metas;
};

}  // namespace VQGenTL
}  // namespace Corvane
