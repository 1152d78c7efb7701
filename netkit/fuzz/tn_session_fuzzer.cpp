// What a telnet client types at the debug console: the telnet filter, the
// line editor and the command parser of one session with no socket. Any
// argument that is a plain decimal within int's range must parse to its value,
// and every other one to kNotANumber.
#include "Netkit/TnServer.h"

#include "Tn/TnServer.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvane::Netkit;

namespace {

void checkArgument(std::string const& word)
{
    bool plain = !word.empty();
    std::size_t start = !word.empty() && word[0] == '-' ? 1 : 0;
    if (start == word.size())
        plain = false;
    for (std::size_t i = start; i < word.size() && plain; ++i)
        plain = word[i] >= '0' && word[i] <= '9';
    int const parsed = parseArgument(word.c_str());
    if (!plain) {
        if (parsed != kNotANumber)
            __builtin_trap();
        return;
    }
    errno = 0;
    long long const value = std::strtoll(word.c_str(), nullptr, 10);
    bool const inRange = errno == 0 && value >= INT_MIN && value <= INT_MAX;
    if (inRange ? parsed != static_cast<int>(value) : parsed != kNotANumber)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    CTnTelnetSession* session = new CTnTelnetSession;
    session->Input(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    delete session;

    // The words of the input, as the parser splits a line.
    std::string word;
    for (std::size_t i = 0; i <= size; ++i) {
        unsigned char const c = i < size ? data[i] : ' ';
        if (c == ' ' || c < 32 || c == 127) {
            if (!word.empty() && word.size() < 32)
                checkArgument(word);
            word.clear();
        } else {
            word += static_cast<char>(c);
        }
    }
    return 0;
}
