// A property's value and attribute texts (split at the first zero byte) as
// the node map could hand them out: pairing them never reads outside the
// pieces, and the pairing's rule holds. Entry symbols from the same bytes.
#include "klsdk/GenValue.h"
#include "klsdk/SdkUtils.h"

#include "featurecore/Enumeration.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Corvane::GenIVoz;
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::size_t const split = input.find('\0');
    std::string const value = input.substr(0, split);
    std::string const attribute = split == std::string::npos ? std::string() : input.substr(split + 1);
    std::map<std::string, std::string> pairs;
    unsigned count = 0;
    bool const ok = FeatureCore::pairAttributes(value, attribute, pairs, count);
    std::vector<std::string> pieces;
    splitString(attribute.c_str(), "\t", pieces);
    if (count != pieces.size())
        std::abort();
    if (!ok && (pairs.size() != 0 || count % 2 == 0))
        std::abort();
    std::string const symbol = FeatureCore::entrySymbol(value, attribute);
    if (symbol.size() > value.size())
        std::abort();
    return 0;
}
