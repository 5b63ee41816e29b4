# Helpers shared by the folder libraries, their tests and benchmarks.

set(GALVORA_LIBRARIES "" CACHE INTERNAL "")

# galvora_library(<folder> DEPS ...): every .cpp directly in <folder> (and in
# <folder>/<sub>/ for folders with sub-folders listed in SUBDIRS) makes up
# the static library galvora_<folder>. Headers are included as
# "folder/Module.h" from the source root.
function(galvora_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS;EXCLUDE;ONLY" ${ARGN})
  set(globs ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND globs ${CMAKE_SOURCE_DIR}/${folder}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  string(REPLACE "/" "_" name ${folder})
  if(ARG_ONLY)
    # A leaf part of a folder that lower folders may link (ONLY <name> <files>).
    list(POP_FRONT ARG_ONLY name)
    set(sources "")
    foreach(f ${ARG_ONLY})
      if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/${f})
        list(APPEND sources ${CMAKE_SOURCE_DIR}/${folder}/${f})
      endif()
    endforeach()
  endif()
  foreach(f ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${f})
  endforeach()
  set(target galvora_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  set(GALVORA_LIBRARIES ${GALVORA_LIBRARIES} ${target} CACHE INTERNAL "")
  if(NOT TARGET galvora_all)
    add_library(galvora_all INTERFACE)
  endif()
  target_link_libraries(galvora_all INTERFACE ${target})
endfunction()

# Two folder libraries that call each other: each links the other, and the
# linker repeats the group so every symbol is found.
function(galvora_link_cycle a b)
  get_target_property(ta galvora_${a} TYPE)
  get_target_property(tb galvora_${b} TYPE)
  if(ta STREQUAL "STATIC_LIBRARY" AND tb STREQUAL "STATIC_LIBRARY")
    target_link_libraries(galvora_${a} PUBLIC galvora_${b})
    set_property(TARGET galvora_${a} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
    set_property(TARGET galvora_${b} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
  endif()
endfunction()
