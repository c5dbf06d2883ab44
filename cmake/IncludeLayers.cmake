# Includes run one way, down the layers of the tree: a file may include from its own folder and
# from the folders its folder rests on, never from one that rests on it. The build runs this
# script (cmake -DROOT=<source tree> -P cmake/IncludeLayers.cmake) and fails on a wrong-way
# include, naming the file and the include; a folder's link libraries cannot catch one, since a
# header needs no library.
#
# The layers, lowest first:
#   classlib                              the class library
#   taskmodel, journal, basic             the task model, the input recorder, the BASIC engine
#   internet/ctlclass                     the socket and protocol cores (with util/, the listening
#                                         socket, which builds on the TCP client core and serves
#                                         the FTP core's data channel)
#   internet                              the components of the clients the steps use
#   internet/extra                        the components no step uses, built on those
#   interpreter                           the task thread and its steps (no step uses extra/)
#   launcher, administrator, tools        the programs; none includes another's folder
# tests/ and bench/ may include every folder; nothing includes them. A folder not named here
# (a library's own, "gtest/...") is not ours and is not checked.

cmake_minimum_required(VERSION 3.20)

set(layers classlib taskmodel journal basic internet/ctlclass internet/extra internet
    interpreter launcher administrator tools tests bench)

set(libraries classlib taskmodel journal basic internet/ctlclass internet internet/extra
    interpreter)
set(may_include_classlib "")
set(may_include_taskmodel classlib)
set(may_include_journal classlib)
set(may_include_basic classlib)
set(may_include_internet/ctlclass classlib)
set(may_include_internet classlib internet/ctlclass)
set(may_include_internet/extra classlib internet/ctlclass internet)
set(may_include_interpreter classlib taskmodel journal basic internet/ctlclass internet)
set(may_include_launcher ${libraries})
set(may_include_administrator ${libraries})
set(may_include_tools ${libraries})
set(may_include_tests ${layers})
set(may_include_bench ${layers})

if(NOT ROOT)
  message(FATAL_ERROR "IncludeLayers: give -DROOT=<source tree>")
endif()

# The layer of a path relative to the tree: the longest layer that is a prefix of it, or "".
function(layer_of path out)
  set(found "")
  set(length 0)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/" AND n GREATER length)
      set(found "${layer}")
      set(length ${n})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(globs "")
foreach(layer IN LISTS layers)
  foreach(ext h hpp cpp c rc)
    list(APPEND globs "${ROOT}/${layer}/*.${ext}")
  endforeach()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ROOT}" ${globs})
list(REMOVE_DUPLICATES files)
list(SORT files)

set(wrong "")
foreach(file IN LISTS files)
  layer_of("${file}" from)
  get_filename_component(folder "${file}" DIRECTORY)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    # As the compiler looks: beside the including file first, then from the top of the tree.
    cmake_path(SET beside NORMALIZE "${folder}/${included}")
    if(EXISTS "${ROOT}/${beside}")
      layer_of("${beside}" to)
    else()
      layer_of("${included}" to)
    endif()
    if(to STREQUAL "" OR to STREQUAL from)
      continue()
    endif()
    if(NOT to IN_LIST may_include_${from})
      string(APPEND wrong "  ${file} (${from}) includes \"${included}\" (${to})\n")
    endif()
  endforeach()
endforeach()

if(wrong)
  message(FATAL_ERROR "Includes that run up the layers (see cmake/IncludeLayers.cmake):\n${wrong}")
endif()
