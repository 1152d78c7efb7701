#include "ProcessPlatform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace Corvane {
namespace Vedov {
namespace Platform {

namespace {

// Splits a command line into words the way the Windows run-time does for
// the common cases: blanks separate words, double quotes group them.
std::vector<std::string> splitCommandLine(char const* line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char const* p = line; *p; ++p) {
        char const c = *p;
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

}  // namespace

bool runProcess(char* commandLine)
{
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty())
        return false;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);

    // glibc reports a program that cannot be executed as the spawn's result.
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
