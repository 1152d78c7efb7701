#pragma once

// The text of a device description: the given node elements and the
// device's port, under a register description of the given model.

#include <string>

inline std::string descriptionOf(std::string const& nodes, char const* model = "Fixture")
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<RegisterDescription ModelName=\"") +
           model +
           "\" VendorName=\"Lensmark\" StandardNameSpace=\"None\""
           " SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\""
           " MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"0\" VersionGuid=\"0\""
           " xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n" +
           nodes + "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}
