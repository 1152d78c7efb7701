#pragma once

/// @file
/// The growable array of KLGenApi's exported classes. Only the instances
/// that the library exports exist; their code lives in the library.

#include "klgenapi/KLGenApiDefs.h"

#include <cstdint>
#include <vector>

namespace KLGenApi {

template <class T>
/// A growable array, as the library's classes take and give lists; only
/// the instances the library exports (below) exist.
class CGenVector {
public:
    /// An empty array.
    CGenVector();
    /// A copy of other's elements.
    CGenVector(const CGenVector& other);
    /// Frees the elements.
    ~CGenVector();
    /// Copies other's elements.
    CGenVector& operator=(const CGenVector& other);

    /// True when there are no elements.
    bool empty() const;
    /// The number of elements.
    unsigned int size() const;
    /// The element at i, which must be below size().
    T& operator[](unsigned int i);
    /// Appends a copy of value; true.
    bool push_back(const T& value);
    /// Removes the element at i; false, and nothing removed, when i is not below size().
    bool erase(unsigned int i);
    /// Removes every element.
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
