#pragma once

// The growable array of KLGenApi's exported classes. Only the instances
// that the library exports exist; their code lives in the library.

#include "klgenapi/KLGenApiDefs.h"

#include <cstdint>
#include <vector>

namespace KLGenApi {

template <class T>
class CGenVector {
public:
    CGenVector();
    CGenVector(const CGenVector& other);
    ~CGenVector();
    CGenVector& operator=(const CGenVector& other);

    bool empty() const;
    unsigned int size() const;
    // i must be below size().
    T& operator[](unsigned int i);
    bool push_back(const T& value);
    // False, and nothing removed, when i is not below size().
    bool erase(unsigned int i);
    void clear();

private:
    std::vector<T>* m_vec;
};

class CGenString;
class CGenInfo;
class IGenParameter;
struct SEnumEntry;
enum EPayloadType : std::uint32_t;

extern template class KLGENAPI_API CGenVector<CGenString>;
extern template class KLGENAPI_API CGenVector<CGenInfo>;
extern template class KLGENAPI_API CGenVector<IGenParameter*>;
extern template class KLGENAPI_API CGenVector<SEnumEntry>;
extern template class KLGENAPI_API CGenVector<EPayloadType>;

}  // namespace KLGenApi
