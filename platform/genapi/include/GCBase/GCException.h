#pragma once

// The exceptions GenApi throws. Every one derives from std::exception, so a
// caller that only knows the standard library still catches it; what() and
// GetDescription() give the same text.

#include "GCBase/GCBaseDll.h"

#include <exception>
#include <string>

namespace GenIVoz {

class GCBASE_API GenericException : public std::exception {
public:
    explicit GenericException(const char* description, const char* sourceFile = nullptr, unsigned int sourceLine = 0);
    GenericException(const GenericException& other);
    GenericException& operator=(const GenericException& other);
    ~GenericException() noexcept override;

    const char* what() const noexcept override;
    virtual const char* GetDescription() const noexcept;
    const char* GetSourceFileName() const noexcept;
    unsigned int GetSourceLine() const noexcept;

private:
    std::string m_description;
    std::string m_sourceFile;
    unsigned int m_sourceLine;
};

// A failure of the outside world: a file that cannot be read, a description
// that is not well-formed XML, an archive without a description in it.
class GCBASE_API RuntimeException : public GenericException {
public:
    using GenericException::GenericException;
    ~RuntimeException() noexcept override;
};

// A description whose content contradicts itself (a pointer to a node that
// does not exist, two nodes of one name, a value chain that loops), or a
// call that the node map cannot answer in its present state.
class GCBASE_API LogicalErrorException : public GenericException {
public:
    using GenericException::GenericException;
    ~LogicalErrorException() noexcept override;
};

// A value that cannot be reached: the node map reference holds no map, or a
// value would need a register while no port is connected.
class GCBASE_API AccessException : public GenericException {
public:
    using GenericException::GenericException;
    ~AccessException() noexcept override;
};

// A node of another kind than the caller asked for.
class GCBASE_API DynamicCastException : public GenericException {
public:
    using GenericException::GenericException;
    ~DynamicCastException() noexcept override;
};

}  // namespace GenIVoz
