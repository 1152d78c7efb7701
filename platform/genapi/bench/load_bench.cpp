// Loading a description of about 2 MB into a node map, against a bare
// pugixml parse of the same file: the ratio is the price of the node model.
#include "GenApi/GenApi.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Byte length of the generated description, zero until DescriptionFile has run. Both benchmarks
// call that function before they use this value for their throughput.
std::int64_t s_size = 0;

// Registers with their integer and enumeration faces, the shape of a large
// camera's description.
const std::string& DescriptionFile()
{
    // The initialiser runs once per process, on the first call, so both benchmarks load the same
    // file and either can be run alone.
    static const std::string path = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription>\n"
                          "<Category Name=\"Root\">\n";
        const int kFeatures = 3300;
        // The category names its features before any is defined, so a loader must resolve
        // references forward. These names must match those built in the next loop.
        for (int i = 0; i < kFeatures; ++i)
            xml += "  <pFeature>Feature" + std::to_string(i) + "</pFeature>\n";
        xml += "</Category>\n";
        for (int i = 0; i < kFeatures; ++i) {
            std::string n = std::to_string(i);
            char address[16];
            // Registers are four bytes long and packed without gaps: feature 0 sits at 0x010000,
            // feature 1 at 0x010004 and feature 3299 at 0x01338C.
            std::snprintf(address, sizeof address, "0x%06X", 0x10000 + 4 * i);
            // Every fourth feature is an enumeration, which gives 825 enumerations and 2475
            // integers.
            if (i % 4 == 0) {
                xml += "<Enumeration Name=\"Feature" + n +
                       "\" NameSpace=\"Standard\">\n"
                       "  <ToolTip>Feature " +
                       n +
                       " &amp; its entries</ToolTip>\n"
                       "  <Visibility>Expert</Visibility>\n";
                // The index is written in decimal behind a 0x prefix, which agrees only for single
                // digits; an entry 10 would read as 16.
                for (int e = 0; e < 4; ++e)
                    xml += "  <EnumEntry Name=\"Entry" + std::to_string(e) + "\"><Value>0x" + std::to_string(e) +
                           "</Value></EnumEntry>\n";
                xml += "  <pValue>Feature" + n + "Reg</pValue>\n</Enumeration>\n";
            } else {
                xml += "<Integer Name=\"Feature" + n +
                       "\" NameSpace=\"Standard\">\n"
                       "  <ToolTip>Feature " +
                       n +
                       " of the description</ToolTip>\n"
                       "  <Description>A longer text that describes feature " +
                       n +
                       " for the user.</Description>\n"
                       "  <Visibility>Beginner</Visibility>\n"
                       "  <pValue>Feature" +
                       n +
                       "Reg</pValue>\n"
                       "  <Min>0x0</Min>\n  <Max>0xFFFF</Max>\n  <Inc>1</Inc>\n</Integer>\n";
            }
            // Either kind of feature gets its register here, under the name its pValue has just
            // used.
            xml += "<IntReg Name=\"Feature" + n +
                   "Reg\">\n"
                   "  <Address>" +
                   std::string(address) +
                   "</Address>\n"
                   "  <Length>4</Length>\n  <AccessMode>RW</AccessMode>\n  <pPort>Device</pPort>\n"
                   "  <Cachable>WriteThrough</Cachable>\n  <Sign>Unsigned</Sign>\n"
                   "  <Endianess>BigEndian</Endianess>\n</IntReg>\n";
        }
        xml += "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
        std::string file = "genapi_load_bench.xml";
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), f);
        std::fclose(f);
        // The file is written in binary mode, so the length of the text is also the length on
        // disk.
        s_size = static_cast<std::int64_t>(xml.size());
        return file;
    }();
    return path;
}

void BM_PugixmlParse(benchmark::State& state)
{
    // Called ahead of the loop so that building and writing the file is not timed.
    const std::string& file = DescriptionFile();
    for (auto _ : state) {
        // The document is created and destroyed in each iteration, so freeing the tree counts here
        // as freeing the map does below.
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * s_size);
}

void BM_NodeMapLoad(benchmark::State& state)
{
    const std::string& file = DescriptionFile();
    std::size_t nodes = 0;
    for (auto _ : state) {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromFile(file.c_str());
        // Listing the nodes is timed too, and its count feeds the counter reported at the end.
        GenApi::node_vector list;
        map._GetNodes(list);
        nodes = list.size();
    }
    state.SetBytesProcessed(state.iterations() * s_size);
    state.counters["nodes"] = static_cast<double>(nodes);
}

}  // namespace

BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeMapLoad)->Unit(benchmark::kMillisecond);
