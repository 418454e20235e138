# Test support shared by every deliverable.
#
# tv_add_tests(PREFIX <name> DIR <folder> LIBS <libs...> [SOURCES <extra...>])
# builds one GoogleTest program per <folder>/*_test.cpp and registers it with CTest.
#   *_win_test.cpp    Windows tree only (run through Wine)
#   *_posix_test.cpp  native tree only
#   anything else     both trees

if(WIN32)
  # GoogleTest from Debian's sources, built for the target
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
endif()

set(TV_TEST_TIMEOUT 600)

function(tv_add_tests)
  cmake_parse_arguments(T "" "PREFIX;DIR" "LIBS;SOURCES;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${T_DIR}/*_test.cpp")
  foreach(src IN LISTS srcs)
    get_filename_component(name "${src}" NAME_WE)
    if(name MATCHES "_win_test$" AND NOT WIN32)
      continue()
    endif()
    if(name MATCHES "_posix_test$" AND WIN32)
      continue()
    endif()
    set(target ${T_PREFIX}_${name})
    add_executable(${target} ${src} ${T_SOURCES})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${target} PRIVATE
      TV_FIXTURES_DIR="${TV_FIXTURES_DIR}" TV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      TV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${T_PREFIX}.${name} COMMAND ${target})
    set_tests_properties(${T_PREFIX}.${name} PROPERTIES TIMEOUT ${TV_TEST_TIMEOUT})
    if(T_LABELS)
      set_tests_properties(${T_PREFIX}.${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endforeach()
endfunction()
