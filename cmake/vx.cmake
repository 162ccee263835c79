# vx_library(name SOURCES a.cpp b.cpp LIBS dep...) : a static library of ours with the shared
# include root (the repository), our warnings and C++20.
function(vx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${VX_SOURCE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE vx_warnings)
endfunction()

# vx_test(name SOURCES ... LIBS ... [THREAD_TESTS]) : one GoogleTest executable, its cases
# registered with CTest one by one so ctest -j spreads them over the cores. With THREAD_TESTS
# the cases of suites whose names end in "Threads" carry the label "threads": those are what
# the ThreadSanitizer run takes, and the target vx_thread_tests builds every such program.
function(vx_test name)
  cmake_parse_arguments(ARG "THREAD_TESTS" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${VX_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock vx_warnings)
  # The environment goes in through env(1) as the program's launcher: gtest_discover_tests of
  # CMake 3.25 splits a many-valued ENVIRONMENT property into separate properties.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "/usr/bin/env;VOXMERION_DATA=${VX_SOURCE_ROOT};${ARG_ENV}")
  if(ARG_THREAD_TESTS)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-*Threads.*")
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "*Threads.*"
      PROPERTIES LABELS threads)
    if(NOT TARGET vx_thread_tests)
      add_custom_target(vx_thread_tests)
    endif()
    add_dependencies(vx_thread_tests ${name})
  else()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# vx_folder_library(name LIBS ...) : every .cpp in this folder (so helpers adding files in one
# folder never edit the same list).
function(vx_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  vx_library(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()

# vx_folder_test(name LIBS ...) : every *_test.cpp in this folder as one test program.
function(vx_folder_test name)
  cmake_parse_arguments(ARG "THREAD_TESTS" "" "LIBS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(threads)
  if(ARG_THREAD_TESTS)
    set(threads THREAD_TESTS)
  endif()
  vx_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS} ENV ${ARG_ENV} ${threads})
endfunction()
