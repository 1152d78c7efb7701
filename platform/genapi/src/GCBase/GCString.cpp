/*
 * Defines how gcstring is built, copied, moved and assigned around its one std::string, with a
 * null char pointer taken as empty text.
 */
#include "GCBase/GCString.h"

#include <utility>

namespace GenIVoz {

gcstring::gcstring() = default;
gcstring::gcstring(const char* text) : m_text(text ? text : "") {}
// Copies exactly count bytes, zeros included; with a null text the count is ignored.
gcstring::gcstring(const char* text, std::size_t count) : m_text(text ? std::string(text, count) : std::string()) {}
gcstring::gcstring(const std::string& text) : m_text(text) {}
gcstring::gcstring(const gcstring& other) = default;
gcstring::gcstring(gcstring&& other) noexcept : m_text(std::move(other.m_text)) {}
gcstring& gcstring::operator=(const gcstring& other) = default;
gcstring& gcstring::operator=(gcstring&& other) noexcept
{
    m_text = std::move(other.m_text);
    return *this;
}
gcstring& gcstring::operator=(const char* text)
{
    m_text = text ? text : "";
    return *this;
}
gcstring::~gcstring() = default;

}  // namespace GenIVoz
