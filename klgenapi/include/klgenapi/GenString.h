#pragma once

// The byte string that KLGenApi's exported classes take and give, so that
// no standard container crosses the library boundary. Its text never holds
// a zero byte: every copy goes through the other string's C text.

#include "klgenapi/KLGenApiDefs.h"

#include <string>

namespace KLGenApi {

class KLGENAPI_API CGenString {
public:
    static unsigned int const npos;

    CGenString();
    // A null text gives the empty string.
    CGenString(const char* text);
    CGenString(const CGenString& other);
    virtual ~CGenString();

    virtual const char* c_str() const;
    virtual bool empty() const;
    virtual unsigned int length() const;
    virtual CGenString& append(const char* text);
    virtual CGenString& append(const CGenString& other);
    virtual unsigned int find(const CGenString& s, unsigned int pos = 0) const;
    // Throws std::out_of_range when pos lies beyond the end.
    virtual CGenString substr(unsigned int pos = 0, unsigned int n = npos) const;
    virtual unsigned int find_first_of(const CGenString& set, unsigned int pos = 0) const;
    virtual unsigned int find_last_of(const CGenString& set, unsigned int pos = npos) const;
    virtual CGenString& replace(unsigned int pos, unsigned int n, const char* text);

    CGenString& operator=(const CGenString& other);
    CGenString& operator=(const char* text);

    bool operator==(const CGenString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const CGenString& other) const;
    bool operator!=(const char* text) const;
    bool operator<(const CGenString& other) const;
    bool operator>(const CGenString& other) const;

private:
    std::string* m_str;
};

}  // namespace KLGenApi
