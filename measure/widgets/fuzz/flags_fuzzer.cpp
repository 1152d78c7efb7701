// Skin attribute values are outside input: flag lists and integers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Qeno/QenoFlags.h"

// Turns the input bytes into a wide string and passes it to the five attribute readers in turn,
// ignoring their results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        // A zero would end the C string early and hide the rest.
        if (c == 0) c = L' ';
        text.push_back(c);
    }
    QenoParseStyle(text.c_str());
    QenoParseExStyle(text.c_str());
    QenoParseAlign(text.c_str());
    QenoParseLayout(text.c_str());
    QenoParseIntValue(text.c_str());
    return 0;
}
