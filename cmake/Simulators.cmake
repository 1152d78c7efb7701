# What the shipped modules may take. The libraries under platform/drivers
# and tools are simulations and developer tools, which the tests and the run
# command put in place of hardware, unless marked as shipped: the few
# driver back ends and seams the product itself uses. The libraries under
# testsupport, and those a module builds from its tests folder alone, are
# the tests' own.
#
#   lensmark_shipped(<target>...)
#       Marks libraries under platform/drivers that the product links.
#   lensmark_check_links_no_simulator(<target> [ALLOW <from>-><to>...])
#       Stops the configuration when the target, or anything it links
#       directly or through other libraries (a generator expression counts
#       as a link to every library it names), links a simulation, a tool or
#       a test-support library, compiles one of their sources, or has one of
#       their folders on its include path. ALLOW names single exceptions:
#       the edge from the library <from> to the library or folder <to>
#       (a folder relative to the project's top). The message names the
#       chain of libraries that brings each one in.

set_property(GLOBAL PROPERTY LENSMARK_SHIPPED_TARGETS "")

function(lensmark_shipped)
  set_target_properties(${ARGN} PROPERTIES LENSMARK_SHIPPED TRUE)
  set_property(GLOBAL APPEND PROPERTY LENSMARK_SHIPPED_TARGETS ${ARGN})
endfunction()

# The folders, under the project's top, whose libraries, sources and headers
# the product does not take.
set(LENSMARK_UNSHIPPED_ROOTS platform/drivers tools testsupport)

# Whether a path lies in one of those folders.
function(_lensmark_in_unshipped_root path out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(root IN LISTS LENSMARK_UNSHIPPED_ROOTS)
    string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/${root}/" at)
    if(at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Whether a path is the folder dir or lies in it.
function(_lensmark_path_within path dir out)
  string(FIND "${path}/" "${dir}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The words of a property's value, generator expressions taken apart: each
# library name, path or condition inside them on its own. Whatever condition
# guards a name, the name counts.
function(_lensmark_words value out)
  string(REPLACE "::" "__LM_COLONS__" value "${value}")
  string(REGEX REPLACE "[$<>:,;]+" ";" value "${value}")
  string(REPLACE "__LM_COLONS__" "::" value "${value}")
  # The markers of the folder a link was added from, "::@(dir)" and "::@".
  list(FILTER value EXCLUDE REGEX "^(::)?@")
  list(REMOVE_ITEM value "")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# The project's libraries a value names, aliases resolved.
function(_lensmark_named_targets value out)
  _lensmark_words("${value}" words)
  set(result)
  foreach(word IN LISTS words)
    if(TARGET ${word})
      get_target_property(aliased ${word} ALIASED_TARGET)
      if(aliased)
        set(word ${aliased})
      endif()
      list(APPEND result ${word})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# A target's source files as absolute paths.
function(_lensmark_source_paths target out)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result)
  foreach(property SOURCES INTERFACE_SOURCES)
    get_target_property(sources ${target} ${property})
    if(NOT sources)
      continue()
    endif()
    _lensmark_words("${sources}" words)
    foreach(word IN LISTS words)
      if(NOT TARGET ${word} AND word MATCHES "[./]")
        get_filename_component(path "${word}" ABSOLUTE BASE_DIR "${dir}")
        list(APPEND result "${path}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The project's libraries a target links, each once: the direct ones and the
# ones it passes on (static libraries pass their private ones on as
# $<LINK_ONLY:x>), and those whose objects its sources name.
function(_lensmark_linked_targets target out)
  set(values)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    foreach(property LINK_LIBRARIES SOURCES)
      get_target_property(value ${target} ${property})
      if(value)
        list(APPEND values ${value})
      endif()
    endforeach()
  endif()
  foreach(property INTERFACE_LINK_LIBRARIES INTERFACE_SOURCES)
    get_target_property(value ${target} ${property})
    if(value)
      list(APPEND values ${value})
    endif()
  endforeach()
  _lensmark_named_targets("${values}" result)
  list(REMOVE_ITEM result ${target})
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_lensmark_is_simulator target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(shipped ${target} LENSMARK_SHIPPED)
  if(imported OR shipped)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  _lensmark_in_unshipped_root("${dir}" unshipped)
  if(unshipped)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  # A test-support library kept beside a module's tests: every source of it
  # in that tests folder.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "EXECUTABLE")
    return()
  endif()
  _lensmark_source_paths(${target} sources)
  if(NOT sources)
    return()
  endif()
  foreach(source IN LISTS sources)
    _lensmark_path_within("${source}" "${dir}/tests" in_tests)
    if(NOT in_tests)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# The chain "target -> ... -> step" along which the search reached step.
macro(_lensmark_chain_to step chain)
  set(${chain} ${step})
  set(_at ${step})
  while(NOT _at STREQUAL target)
    set(_at ${via_${_at}})
    string(PREPEND ${chain} "${_at} -> ")
  endwhile()
endmacro()

function(lensmark_check_links_no_simulator target)
  cmake_parse_arguments(C "" "" "ALLOW" ${ARGN})
  # What the product may take from the unshipped folders: the sources of the
  # shipped libraries, their public headers, and (to each shipped library
  # itself) its own folder.
  get_property(shipped_targets GLOBAL PROPERTY LENSMARK_SHIPPED_TARGETS)
  set(shipped_sources)
  set(shipped_includes)
  foreach(shipped IN LISTS shipped_targets)
    _lensmark_source_paths(${shipped} sources)
    list(APPEND shipped_sources ${sources})
    get_target_property(includes ${shipped} INTERFACE_INCLUDE_DIRECTORIES)
    if(includes)
      _lensmark_words("${includes}" words)
      list(APPEND shipped_includes ${words})
    endif()
  endforeach()

  # Breadth first, remembering through which library each one was reached.
  set(queue ${target})
  set(seen ${target})
  set(found)
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(current_shipped ${current} LENSMARK_SHIPPED)
    get_target_property(current_dir ${current} SOURCE_DIR)
    _lensmark_chain_to(${current} chain)

    _lensmark_source_paths(${current} sources)
    foreach(source IN LISTS sources)
      _lensmark_in_unshipped_root("${source}" unshipped)
      if(unshipped AND NOT source IN_LIST shipped_sources)
        file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
        list(APPEND found "  ${chain} compiles ${shown}")
      endif()
    endforeach()

    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(includes ${current} ${property})
      if(NOT includes)
        continue()
      endif()
      _lensmark_words("${includes}" words)
      list(REMOVE_DUPLICATES words)
      foreach(folder IN LISTS words)
        _lensmark_in_unshipped_root("${folder}" unshipped)
        if(NOT unshipped OR folder IN_LIST shipped_includes)
          continue()
        endif()
        if(current_shipped)
          _lensmark_path_within("${folder}" "${current_dir}" own)
          if(own)
            continue()
          endif()
        endif()
        file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${folder}")
        if("${current}->${shown}" IN_LIST C_ALLOW)
          continue()
        endif()
        list(APPEND found "  ${chain} includes from ${shown}")
      endforeach()
    endforeach()

    _lensmark_linked_targets(${current} linked)
    foreach(next IN LISTS linked)
      _lensmark_is_simulator(${next} simulator)
      if(simulator)
        # Each edge to a simulation on its own: an exception holds for the
        # one library it names.
        if(NOT "${current}->${next}" IN_LIST C_ALLOW)
          list(APPEND found "  ${chain} -> ${next}")
        endif()
        continue()
      endif()
      if(next IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${next})
      set(via_${next} ${current})
      list(APPEND queue ${next})
    endforeach()
  endwhile()
  if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found "\n" found)
    message(FATAL_ERROR "${target} takes from a simulation, a tool or a test-support library, which only the "
                        "tests and the run command may use:\n${found}")
  endif()
endfunction()
