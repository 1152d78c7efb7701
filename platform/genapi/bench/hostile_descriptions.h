// Hostile descriptions the node map and both camera SDKs are measured with,
// one case per run so that the peak memory a run reports is the case's own:
//   chain  20,000 Integers, each taking its value from the next (pValue)
//   ring   1,000 Integers whose pValues close a cycle
//   wide   200,000 Integers of their own values
#pragma once

#include <sys/resource.h>

#include "GenApi/GenApi.h"

#include <chrono>
#include <exception>
#include <cstdio>
#include <cstring>
#include <string>

namespace HostileDescriptions {

inline int CountOf(const char* kind)
{
    if (std::strcmp(kind, "chain") == 0)
        return 20000;
    if (std::strcmp(kind, "ring") == 0)
        return 1000;
    return 200000;
}

// The name of node i of the case.
inline std::string NameOf(int i) { return "N" + std::to_string(i); }

inline std::string Text(const char* kind)
{
    const int count = CountOf(kind);
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription>\n";
    for (int i = 0; i < count; ++i) {
        xml += "<Integer Name=\"" + NameOf(i) + "\">";
        if (std::strcmp(kind, "chain") == 0 && i + 1 < count)
            xml += "<pValue>" + NameOf(i + 1) + "</pValue>";
        else if (std::strcmp(kind, "ring") == 0)
            xml += "<pValue>" + NameOf((i + 1) % count) + "</pValue>";
        else
            xml += "<Value>" + std::to_string(i) + "</Value>";
        xml += "</Integer>\n";
    }
    xml += "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
    return xml;
}

// Seconds since `start` and the run's peak resident memory, on one line.
inline void Report(const char* who, const char* kind, std::size_t bytes, const std::string& outcome, std::size_t listed,
                   std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s\t%s\t%zu KB\t%s\t%zu values listed\t%.2f s\t%ld MB peak\n", who, kind, bytes / 1024,
                outcome.c_str(), listed, seconds, usage.ru_maxrss / 1024);
}

// One run of a program: the case named by its first argument (chain by
// default) is loaded into a node map, `list` asks its nodes what the program
// measures and gives how many values it read; a refusal is reported as the
// outcome, not as a failure.
template <class List>
int Measure(const char* who, int argc, char** argv, List list)
{
    const char* kind = argc > 1 ? argv[1] : "chain";
    const std::string xml = Text(kind);
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = "loaded";
    std::size_t listed = 0;
    try {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(xml.c_str());
        listed = list(map, kind);
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + std::string(e.what()).substr(0, 60);
    }
    Report(who, kind, xml.size(), outcome, listed, start);
    return 0;
}

}  // namespace HostileDescriptions
