// Runs a fuzz target's entry point once over every file named on the command
// line (folders: every file inside, in name order), the way libFuzzer replays
// a seed corpus before it starts mutating. Linked into the sanitizer build's
// copy of each fuzz target, so the seed pass needs no separate fuzz build.
//
//   NAME_fuzzer [-flag ...] FILE_OR_FOLDER...
//
// Flags (libFuzzer's -name=value) are passed to LLVMFuzzerInitialize and
// otherwise ignored. Exits 0 after the last input and a leak check; a
// finding ends the program through the sanitizer or abort(), as under
// libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// LeakSanitizer's check, present when the program is built with it.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace {

// LLVMFuzzerInitialize may hand back an argument list of its own making,
// which lives as long as the program: kept here, the leak checker sees it.
char** g_arguments = nullptr;

bool ReadWhole(std::filesystem::path const& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    g_arguments = argv;

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (!arg.empty() && arg[0] == '-')
            continue;
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> found;
            for (auto const& entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file())
                    found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (std::filesystem::exists(arg, ec)) {
            inputs.emplace_back(arg);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", arg.c_str());
            return 2;
        }
    }

    std::vector<std::uint8_t> bytes;
    std::size_t ran = 0;
    for (auto const& path : inputs) {
        if (!ReadWhole(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", path.string().c_str());
            return 2;
        }
        // A buffer of exactly the input's size, as libFuzzer passes it, so
        // the sanitizer sees a read one byte past the end.
        std::unique_ptr<std::uint8_t[]> const copy(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        ++ran;
    }
    std::fprintf(stderr, "replayed %zu inputs\n", ran);
    // Targets may leave threads running (a network thread pool made once for
    // all inputs); a fuzzing run ends them unjoined after a while, but here
    // they may still be starting, and the library's static objects would be
    // destroyed under them. So leaks are checked here and the program ends
    // without running static destructors.
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(0);
}
