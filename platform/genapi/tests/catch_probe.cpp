/*
 * Runs GenApi calls inside this module and reduces their outcome to a number, so that no exception
 * leaves the exported functions.
 */
#include "catch_probe.h"

#include "GenApi/GenApi.h"

#include <cstdio>

namespace {

int Copy(const char* text, char* description, std::size_t size)
{
    // A longer text is cut to fit and still terminated; with size zero the buffer is not touched.
    if (size > 0)
        std::snprintf(description, size, "%s", text);
    return 1;
}

}  // namespace

int ProbeLoad(const char* path, char* description, std::size_t size)
{
    try {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromFile(path);
        return 0;
    } catch (const GenIVoz::GenericException& e) {
        return Copy(e.GetDescription(), description, size);
    } catch (...) {
        // A GenApi exception whose type did not match across the modules would end here.
        return 2;
    }
}

int ProbeEmptyReference(char* description, std::size_t size)
{
    try {
        GenApi::CNodeMapRef map("Device");
        map._GetNode("Width");
        return 0;
    } catch (const GenIVoz::GenericException& e) {
        return Copy(e.GetDescription(), description, size);
    } catch (...) {
        return 2;
    }
}
