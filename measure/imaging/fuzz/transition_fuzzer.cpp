// Any bytes as the transition archive: every entry listed, read by place and
// by name (exactly and in other case), and made into a transition whose
// mask renders one small frame. Nothing may crash, and no entry may take
// more memory than its picture can use.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Quadrel/Image.h"
#include "Quadrel/Transition.h"
#include "zip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/lensmark-transition-fuzz-" + std::to_string(getpid()) + ".zip";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CZipFile& archive = TransitionArchive();
    if (!archive.Open(path.c_str()))
        return 0;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < archive.m_names.size(); ++i) {
        const uint64_t limit = archive.m_nEntryLimit;
        if (archive.ReadEntryAt(i, bytes) && bytes.size() > limit)
            __builtin_trap();
        std::string name = archive.m_names[i];
        archive.ReadEntry(name.c_str(), bytes);
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        archive.ReadEntry(name.c_str(), bytes);
    }
    Quadrel::CImage from, to, output;
    from.Create(3, 2);
    to.Create(3, 2);
    output.Create(3, 2);
    const int count = GetTransitionCount();
    for (int i = 0; i < count && i < 8; ++i) {
        Quadrel::CTransition* transition = CreateTransition(i);
        if (transition != nullptr)
            transition->Render(&output, &from, &to, (i * 37) % 101);
        DestroyTransition(transition);
    }
    archive.Close();
    return 0;
}
