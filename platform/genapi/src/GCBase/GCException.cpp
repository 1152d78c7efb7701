#include "GCBase/GCException.h"

namespace GenIVoz {

GenericException::GenericException(const char* description, const char* sourceFile, unsigned int sourceLine)
    : m_description(description ? description : ""), m_sourceFile(sourceFile ? sourceFile : ""),
      m_sourceLine(sourceLine)
{}

GenericException::GenericException(const GenericException& other) = default;
GenericException& GenericException::operator=(const GenericException& other) = default;
GenericException::~GenericException() noexcept = default;

const char* GenericException::what() const noexcept { return m_description.c_str(); }
const char* GenericException::GetDescription() const noexcept { return m_description.c_str(); }
const char* GenericException::GetSourceFileName() const noexcept { return m_sourceFile.c_str(); }
unsigned int GenericException::GetSourceLine() const noexcept { return m_sourceLine; }

// Out of line, so that each class's type information lives in this library
// alone and a catch in any other module matches it.
RuntimeException::~RuntimeException() noexcept = default;
LogicalErrorException::~LogicalErrorException() noexcept = default;
AccessException::~AccessException() noexcept = default;
DynamicCastException::~DynamicCastException() noexcept = default;

}  // namespace GenIVoz
