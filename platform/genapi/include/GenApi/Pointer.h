/*
 * Converts a B pointer to the interface T by dynamic_cast on construction and on assignment, and
 * keeps only the resulting plain pointer, so it owns nothing and a mismatch shows as null.
 */
#pragma once

// The typed node pointer: null when the node is of another kind.

#include "GCBase/GCException.h"
#include "GenApi/Interfaces.h"

namespace GenApi {

template <class T, class B = IBase>
class CPointer {
public:
    CPointer() : m_pT(nullptr) {}
    CPointer(B* pB) : m_pT(pB ? dynamic_cast<T*>(pB) : nullptr) {}

    CPointer& operator=(B* pB)
    {
        m_pT = pB ? dynamic_cast<T*>(pB) : nullptr;
        return *this;
    }

    bool IsValid() const { return m_pT != nullptr; }
    operator T*() const { return m_pT; }

    // Both dereference operators come through here and throw on null; the conversion to T* hands
    // null out unchecked.
    T* operator->() const
    {
        if (!m_pT)
            throw GenIVoz::LogicalErrorException("NULL pointer dereferenced", __FILE__, __LINE__);
        return m_pT;
    }

    T& operator*() const { return *operator->(); }

private:
    T* m_pT;
};

typedef CPointer<INode> CNodePtr;
typedef CPointer<IValue> CValuePtr;
typedef CPointer<ISelector> CSelectorPtr;
typedef CPointer<IInteger> CIntegerPtr;
typedef CPointer<IEnumeration> CEnumerationPtr;
typedef CPointer<IEnumEntry> CEnumEntryPtr;

}  // namespace GenApi
