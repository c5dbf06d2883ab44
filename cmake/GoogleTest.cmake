# GoogleTest from Debian's source package, built with the project's own compiler and flags.
set(TV_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TV_GTEST_SRC}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TV_GTEST_SRC}; run scripts/install-packages.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${TV_GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# tv_test(name files... DEPENDS libs...)
# Natively each test case becomes a CTest test. Under Wine one CTest test runs the whole
# program: starting Wine for every case would cost more than the cases themselves.
function(tv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(TV_WINDOWS)
    add_test(NAME wine.${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(wine.${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS wine)
  else()
    # Listing the cases runs the sanitized program once; on a busy machine that takes longer
    # than the default few seconds, and a list that timed out would leave the cases out.
    gtest_discover_tests(${name} TEST_PREFIX native. DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS native)
  endif()
endfunction()
