// Runs the scanner's readers and editors over arbitrary text, in an order,
// with arguments, that the input chooses: none may read or write outside
// the text, and the text must stay terminated.
#include "GetHostByName.h"
#include "Netkit/StrParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using Corvane::Netkit::CStrParser;

namespace {

// Operations run from 0 to 56; the last has no case of its own and reaches the default branch. A
// new case needs a higher count here, or it is never chosen.
const int OperationCount = 57;

// The offset may equal the length, which means the end of the text. The terminator is looked for
// at exactly that index, so an edit that changes the length without moving the terminator is
// caught.
void Check(CStrParser& p)
{
    if (p.GetCurOffset() < 0 || p.GetCurOffset() > p.GetStringLen() || p.GetString()[p.GetStringLen()] != '\0')
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const numeric = [] {
        Corvane::Netkit::Detail::setNumericLookupsOnly(true);
        return true;
    }();
    (void)numeric;
    FuzzedDataProvider in(data, size);
    const std::string text = in.ConsumeRandomLengthString(4096);
    CStrParser p(text.data(), static_cast<unsigned int>(text.size()));
    Check(p);
    char out[64];
    unsigned char stopMap[256];
    // Ends after 256 operations or when the input is used up, so every run is bounded.
    for (int step = 0; step < 256 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, OperationCount - 1);
        // The range includes both 0 and the full 64 bytes, the two edges where a copy with a
        // terminator most easily goes wrong.
        const unsigned int outSize = in.ConsumeIntegralInRange<unsigned int>(0, sizeof out);
        // Short arguments of the input's choosing; the scanner takes them as
        // C strings.
        std::string word = in.ConsumeRandomLengthString(16);
        // Valid for an empty word too: the pointer then leads to the string's terminator.
        char* arg = &word[0];
        const int number = in.ConsumeIntegral<int>();
        int family = 0;
        switch (op) {
        case 0: p.ResetAll(); break;
        case 1: p.ResetToLineHead(); break;
        // number may be any int, so negative offsets and offsets far past the end are tried as
        // well.
        case 2: p.LocateOffset(number); break;
        case 3: p.GetCurChar(); break;
        case 4: p.CheckPrevChar(); break;
        case 5: p.GetLineNum(); break;
        case 6: p.GetCurLinelength(); break;
        case 7: p.Compare(arg); break;
        case 8: p.CompareCase(arg); break;
        case 9: p.Expect(static_cast<char>(number)); break;
        case 10: p.ExpectEOL(); break;
        case 11: p.ConsumeWhitespace(); break;
        case 12: p.ConsumeWhitespaceInLine(); break;
        case 13: p.ConsumeWord(out, outSize); break;
        // The cast turns a negative number into a huge length, far beyond the text and out.
        case 14: p.ConsumeLength(static_cast<unsigned int>(number), out, outSize); break;
        case 15: p.ConsumeSentence(arg, out, outSize); break;
        case 16: p.ConsumeUntil(static_cast<char>(number)); break;
        case 17:
        case 19:
            for (int i = 0; i < 256; ++i)
                stopMap[i] = static_cast<unsigned char>(((number >> (i % 31)) & 1) && i % 7 == 0);
            if (op == 17)
                p.ConsumeUntil(stopMap);
            else
                p.ConsumeUntilinLine(stopMap);
            break;
        case 18: p.ConsumeUntilinLine(static_cast<char>(number)); break;
        case 20: p.ConsumeUntilDigit(); break;
        case 21: p.ConsumeUntilHexDigit(); break;
        case 22: p.ConsumeUntilNextLine(); break;
        case 23: p.GetThru(static_cast<char>(number)); break;
        case 24: p.GetThruEOL(); break;
        case 25: p.ConsumeInt64(); break;
        case 26: p.ConsumeInt32(); break;
        case 27: p.ConsumeInt16(); break;
        case 28: p.ConsumeUint64(); break;
        case 29: p.ConsumeUint32(); break;
        case 30: p.ConsumeUint16(); break;
        case 31: p.ConsumeDouble(); break;
        case 32: p.ConsumeFloat(); break;
        case 33: p.ConsumeHexUint32(); break;
        case 34: p.ConsumeIpAddr(out, outSize, &family); break;
        case 35: p.LocateString(arg); break;
        case 36: p.LocateStringCase(arg); break;
        case 37: p.LocateStringInLine(arg); break;
        case 38: p.LocateStringInLineCase(arg); break;
        case 39:
        case 40: {
            // A copy, because the search functions take non-const pointers and text has to stay as
            // it is.
            std::string hay = text;
            unsigned char* h = reinterpret_cast<unsigned char*>(&hay[0]);
            unsigned char* n = reinterpret_cast<unsigned char*>(arg);
            const int hl = static_cast<int>(hay.size()), nl = static_cast<int>(word.size());
            unsigned char* hit = op == 39 ? CStrParser::MemMem(h, hl, n, nl) : CStrParser::MemMemCase(h, hl, n, nl);
            // A hit must lie wholly inside the searched bytes: with 10 bytes and a needle of 3 it
            // may start at offset 7 at the latest. No hit is a valid answer.
            if (hit && (hit < h || hit + nl > h + hl))
                std::abort();
            break;
        }
        case 41: p.GetLineNumWithHead(arg); break;
        case 42: p.GetLineWithHead(arg, out, outSize); break;
        // The remainder keeps the sign of number, so lengths from -63 to 63 are tried.
        case 43: p.ReplaceLength(number % 64, arg); break;
        case 44: p.ReplaceIpAddr(arg); break;
        // The factor pushes most values past 32 bits, while the largest product, about 2.1e15,
        // still fits into 64.
        case 45: p.ReplaceInt64(static_cast<std::int64_t>(number) * 1000003); break;
        case 46: p.ReplaceInt32(number); break;
        case 47: p.ReplaceInt16(static_cast<short>(number)); break;
        // A negative number converts to a value near 2^64 and the product wraps around, which is
        // defined for unsigned types and yields very long numbers.
        case 48: p.ReplaceUint64(static_cast<std::uint64_t>(number) * 7919u); break;
        case 49: p.ReplaceUint32(static_cast<unsigned int>(number)); break;
        case 50: p.ReplaceUint16(static_cast<unsigned short>(number)); break;
        case 51: p.ReplaceDouble(number / 7.0); break;
        case 52: p.ReplaceFloat(static_cast<float>(number) / 3.0f); break;
        case 53:
            // Once the text has 65,536 characters this case no longer adds to it, which limits
            // memory and time.
            if (p.GetStringLen() < (1 << 16))
                p.Append(arg);
            break;
        case 54: p.Attach(arg); break;
        // word may contain zero bytes. This form passes its full size, while the one above can
        // only go by the terminator.
        case 55: p.Attach(arg, static_cast<unsigned int>(word.size())); break;
        default: p.GetStatus(); break;
        }
        // Checking after each operation makes the abort point at the one that broke the state, not
        // at a later one.
        Check(p);
    }
    return 0;
}
