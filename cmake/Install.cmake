# What `cmake --install` puts in place on a native build: the command-line
# tool, the engine library, its C header, a pkg-config file and a CMake
# package, so that a C program can use the engine with
#   cc prog.c $(pkg-config --cflags --libs torvik32)
# or, in CMake, find_package(torvik32) and target_link_libraries(prog torvik32::torvik32).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# the public header, wherever the engine keeps it
foreach(candidate include/torvik32.h api/torvik32.h)
  if(EXISTS "${PROJECT_SOURCE_DIR}/torvik32/${candidate}")
    set(TV_PUBLIC_HEADER "${PROJECT_SOURCE_DIR}/torvik32/${candidate}")
    break()
  endif()
endforeach()

install(TARGETS torvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/tools/torvik_tool DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS torvik32 EXPORT torvik32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${TV_PUBLIC_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(TV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/torvik32)
install(EXPORT torvik32Targets NAMESPACE torvik32:: DESTINATION ${TV_CMAKE_DIR})
file(WRITE ${CMAKE_BINARY_DIR}/install/torvik32Config.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/torvik32Targets.cmake\")\n")
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/torvik32ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/torvik32Config.cmake
  ${CMAKE_BINARY_DIR}/install/torvik32ConfigVersion.cmake DESTINATION ${TV_CMAKE_DIR})

# pkg-config: paths relative to the file itself, so the installed tree can move
set(TV_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(TV_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
file(WRITE ${CMAKE_BINARY_DIR}/install/torvik32.pc
"prefix=\${pcfiledir}/../..
libdir=\${prefix}/${TV_PC_LIBDIR}
includedir=\${prefix}/${TV_PC_INCLUDEDIR}

Name: torvik32
Description: Torvik32 archive engine: Zip and Torvik writers, Zip, Torvik and Arc readers
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} -ltorvik32
Cflags: -I\${includedir}
")
install(FILES ${CMAKE_BINARY_DIR}/install/torvik32.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# A C program built from the installed files alone, both ways.
add_test(NAME torvik32.install
  COMMAND bash ${PROJECT_SOURCE_DIR}/torvik32/tests/install/run.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
