/*
 * Keeps a std::vector on the heap behind a class template whose member functions are compiled
 * here, for the element types instantiated at the end; another element type needs its own line
 * there. Each object owns its vector, so copies never share one.
 */
#include "klgenapi/GenVector.h"

#include "klgenapi/GenInfo.h"
#include "klgenapi/GenInterfaces.h"
#include "klgenapi/GenString.h"

#include <new>

namespace KLGenApi {

template <class T>
CGenVector<T>::CGenVector() : m_vec(new (std::nothrow) std::vector<T>())
{}

template <class T>
CGenVector<T>::CGenVector(const CGenVector& other) : m_vec(new (std::nothrow) std::vector<T>())
{
    for (T const& value : *other.m_vec)
        m_vec->push_back(value);
}

template <class T>
CGenVector<T>::~CGenVector()
{
    delete m_vec;
}

template <class T>
CGenVector<T>& CGenVector<T>::operator=(const CGenVector& other)
{
    if (this != &other)
        *m_vec = *other.m_vec;
    return *this;
}

template <class T>
bool CGenVector<T>::empty() const
{
    return m_vec->empty();
}

template <class T>
unsigned int CGenVector<T>::size() const
{
    return static_cast<unsigned int>(m_vec->size());
}

template <class T>
T& CGenVector<T>::operator[](unsigned int i)
{
    return (*m_vec)[i];
}

template <class T>
bool CGenVector<T>::push_back(const T& value)
{
    m_vec->push_back(value);
    return true;
}

// An index past the end changes nothing: with three elements, 3 gives false, while 2 removes the
// last. Erasing moves the later elements down by one.
template <class T>
bool CGenVector<T>::erase(unsigned int i)
{
    if (i >= m_vec->size())
        return false;
    m_vec->erase(m_vec->begin() + i);
    return true;
}

template <class T>
void CGenVector<T>::clear()
{
    m_vec->clear();
}

template class CGenVector<CGenString>;
template class CGenVector<CGenInfo>;
// Only the pointers are held: erasing one or destroying the vector deletes no IGenParameter.
template class CGenVector<IGenParameter*>;
template class CGenVector<SEnumEntry>;
template class CGenVector<EPayloadType>;

}  // namespace KLGenApi
