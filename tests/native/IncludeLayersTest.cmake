# The include check (cmake/IncludeLayers.cmake) on small trees of one include each: it must
# refuse every include that runs up the layers and let the others through.
#   cmake -DCHECK=<cmake/IncludeLayers.cmake> -DWORK=<scratch folder> -P IncludeLayersTest.cmake
cmake_minimum_required(VERSION 3.20)

# file | the include it holds | refused
set(cases
  "internet/ctlclass/win/Wsock.cpp|internet/InetCore.h|yes"
  "internet/ctlclass/util/win/Listen.cpp|internet/InetCore.h|yes"
  "internet/ctlclass/FTP.h|internet/ctlclass/util/ListeningSocket.h|no"
  "internet/ctlclass/util/ListeningSocket.h|internet/ctlclass/IPPort.h|no"
  "internet/ctlclass/IPPort.h|classlib/AnsiString.h|no"
  "internet/ctlclass/IPPort.h|taskmodel/Task.h|yes"
  "internet/InetCore.h|internet/ctlclass/CoreOwner.h|no"
  "internet/TinetFTP.h|internet/extra/TinetHTTP.h|yes"
  "internet/extra/TinetHTTP.h|internet/InetCore.h|no"
  "interpreter/NetSteps.cpp|internet/TinetFTP.h|no"
  "interpreter/NetSteps.cpp|internet/extra/TinetHTTP.h|yes"
  "interpreter/Script.cpp|basic/Engine.h|no"
  "basic/Engine.cpp|interpreter/Script.h|yes"
  "journal/Recorder.cpp|interpreter/Thread.h|yes"
  "taskmodel/Task.cpp|interpreter/Thread.h|yes"
  "taskmodel/Task.cpp|journal/Recorder.h|yes"
  "classlib/Forms.h|taskmodel/Task.h|yes"
  "classlib/Forms.h|gtest/gtest.h|no"
  "launcher/Main.cpp|administrator/Settings.h|yes"
  "launcher/Main.cpp|internet/extra/TinetHTTP.h|no"
  "administrator/Main.cpp|tests/win/helpers.h|yes"
  "tools/FireTask.cpp|launcher/Main.h|yes"
  "tests/win/test_admin.cpp|administrator/Settings.h|no"
  "internet/ctlclass/win/Wsock.cpp|../../InetCore.h|yes"
  "internet/ctlclass/win/Wsock.cpp|../IPPort.h|no"
  "tests/win/test_admin.cpp|AdminFixture.h|no"
)

set(failures "")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 included)
  list(GET fields 2 refused)
  math(EXPR n "${n} + 1")
  set(tree "${WORK}/case${n}")
  file(REMOVE_RECURSE "${tree}")
  # Spaces after the hash, as a hand may write them, must not hide the include.
  file(WRITE "${tree}/${file}" "// a file\n#  include \"${included}\"\n#include <vector>\n")
  # The files a relative include names are there, as the compiler would find them.
  get_filename_component(folder "${file}" DIRECTORY)
  cmake_path(SET beside NORMALIZE "${folder}/${included}")
  if(NOT included MATCHES "^[a-z]+/" OR included MATCHES "^\\.\\.")
    file(WRITE "${tree}/${beside}" "")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(refused AND rc EQUAL 0)
    string(APPEND failures "  ${file} including \"${included}\" was let through\n")
  elseif(NOT refused AND NOT rc EQUAL 0)
    string(APPEND failures "  ${file} including \"${included}\" was refused:\n${out}\n")
  elseif(refused AND NOT out MATCHES "${file}")
    string(APPEND failures "  ${file} including \"${included}\" was refused without naming the file:\n${out}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")

if(failures)
  message(FATAL_ERROR "The include check is wrong:\n${failures}")
endif()
