// Runs the scanner's readers and editors over arbitrary text: none may read
// or write outside the text, and the text must stay terminated.
#include "GetHostByName.h"
#include "Netkit/StrParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using Corvane::Netkit::CStrParser;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const numeric = [] {
        Corvane::Netkit::Detail::setNumericLookupsOnly(true);
        return true;
    }();
    (void)numeric;
    if (size < 1)
        return 0;
    unsigned char op = data[0];
    CStrParser p(reinterpret_cast<char const*>(data + 1), static_cast<unsigned int>(size - 1));
    char out[32];
    char repl[] = "1.2.3.4";
    int family = 0;
    for (int step = 0; step < 64 && p.GetCurOffset() < p.GetStringLen(); ++step) {
        int before = p.GetCurOffset();
        switch ((op + step) % 12) {
        case 0: p.ConsumeIpAddr(out, sizeof out, &family); break;
        case 1: p.ConsumeInt64(); break;
        case 2: p.ConsumeDouble(); break;
        case 3: p.ConsumeHexUint32(); break;
        case 4: p.GetLineWithHead("a", out, sizeof out); break;
        case 5: p.ReplaceIpAddr(repl); break;
        case 6: p.ReplaceInt32(step * 1000); break;
        case 7: p.ConsumeSentence(":;\n", out, sizeof out); break;
        case 8: p.ExpectEOL(); break;
        case 9: p.ConsumeWhitespaceInLine(); break;
        case 10: p.ReplaceLength(3, repl); break;
        default: p.GetThruEOL(); break;
        }
        if (p.GetCurOffset() < 0 || p.GetCurOffset() > p.GetStringLen() ||
            p.GetString()[p.GetStringLen()] != '\0')
            std::abort();
        if (p.GetCurOffset() == before)
            p.LocateOffset(before + 1);
        if (p.GetCurOffset() == before)
            break;
    }
    return 0;
}
