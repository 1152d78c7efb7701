// Writes a project file and, beside it as "<name>.expect.json", what an
// independent reader of the format must find in it (tests/check_projects.py).
#pragma once

#include "measure/elements/DTProjectFile.h"

#include <cstdio>
#include <string>
#include <vector>

// Turns a DTProject into one line of JSON and saves it next to the project's bytes.
// WriteProjectExpectation is the entry: it stores the bytes as given, then has ProjectExpectation
// walk the elements, which passes their strings through ProjectJsonString. The JSON is built from
// the project in memory and not from the bytes, so a mistake made in writing them shows up as a
// difference.
inline std::string ProjectJsonString(const DTProjectString& s)
{
    if (!s.present)
        return "null";
    std::string out = "\"";
    char buf[8];
    for (char16_t c : s.text) {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out += buf;
    }
    return out + "\"";
}

inline std::string ProjectExpectation(const DTProject& p)
{
    std::string j;
    char buf[160];
    // 17 significant digits bring a double back exactly, as the 9 used below do for a float.
    std::snprintf(buf, sizeof buf,
                  "{\"width\": %d, \"height\": %d, \"scale\": %.17g, \"magnification\": %.17g, "
                  "\"elements\": [",
                  p.width, p.height, p.scale, p.magnification);
    j += buf;
    for (size_t i = 0; i < p.elements.size(); ++i) {
        const DTProjectElement& e = p.elements[i];
        DTProjectString name;
        name.present = true;
        // The name field holds 256 units with its zero, so a name of 300 is expected back as 255.
        name.text = e.name.substr(0, 255);
        std::snprintf(buf, sizeof buf,
                      "%s{\"kind\": %d, \"unit\": %d, \"fill\": %d, \"lineCap\": %d, "
                      "\"penWeight\": %u, \"color\": %u, \"textSize\": %u, \"textColor\": %u, ",
                      i ? ", " : "", e.kind, e.unit, e.fill, e.lineCap, e.penWeight, e.color, e.textSize, e.textColor);
        j += buf;
        std::snprintf(buf, sizeof buf,
                      "\"labelX\": %d, \"labelY\": %d, \"scaleX\": %.9g, "
                      "\"scaleY\": %.9g, \"points\": [",
                      e.labelX, e.labelY, e.scaleX, e.scaleY);
        j += buf;
        for (size_t k = 0; k < e.points.size(); ++k) {
            std::snprintf(buf, sizeof buf, "%s[%.9g, %.9g]", k ? ", " : "", e.points[k].x, e.points[k].y);
            j += buf;
        }
        j += "], \"name\": " + ProjectJsonString(name) + ", \"font\": " + ProjectJsonString(e.font) +
             ", \"file\": " + ProjectJsonString(e.file) + ", \"text\": " + ProjectJsonString(e.text) + "}";
    }
    return j + "]}\n";
}

// Copies a project file's bytes to name and its expectation beside it.
inline void WriteProjectExpectation(const std::string& name, const std::vector<uint8_t>& bytes,
                                    const DTProject& expected)
{
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::string json = ProjectExpectation(expected);
    if (FILE* f = std::fopen((name + ".expect.json").c_str(), "wb")) {
        std::fwrite(json.data(), 1, json.size(), f);
        std::fclose(f);
    }
}
