# The sources of Featurecore, shared by its build here and by KLGenApi's
# 32-bit compile-and-link check (klgenapi/i686/).
set(FEATURECORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/Formula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/NodeKinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Refusals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/PlainLinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/NodeTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Parameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Enumeration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ValueKinds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Blocks.cpp
)
