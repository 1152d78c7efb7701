// Linked into fuzzers whose inputs may ask for large buffers (pictures of up
// to the program's pixel cap, descriptions, archive entries): any single
// allocation of 512 MB or more is reported as a finding, since no input a
// fuzzer makes (kilobytes, or the seeds' few hundred) plausibly needs that
// much. A -malloc_limit_mb given on the command line wins.
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-malloc_limit_mb=", 17) == 0)
            return 0;
    }
    static char limit[] = "-malloc_limit_mb=512";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, limit);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}
