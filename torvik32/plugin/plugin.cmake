# The mail-client plug-in part of Torvik32.dll (Windows only): resources made at
# build time, the plug-in's include folder, and the checks that need the DLL.
# Included from torvik32/CMakeLists.txt after the Torvik32 target and the tests.
if(NOT WIN32)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TV_PLUGIN_RES_OUT ${CMAKE_CURRENT_BINARY_DIR}/plugin_res)
set(TV_PLUGIN_ICONS
  ${TV_PLUGIN_RES_OUT}/plugin.ico ${TV_PLUGIN_RES_OUT}/zip_attacher.ico
  ${TV_PLUGIN_RES_OUT}/torvik_attacher.ico ${TV_PLUGIN_RES_OUT}/arc_attacher.ico)
add_custom_command(OUTPUT ${TV_PLUGIN_ICONS}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/res/make_icons.py ${TV_PLUGIN_RES_OUT}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/make_icons.py
  COMMENT "Drawing the plug-in's icons")
add_custom_target(torvik32_plugin_icons DEPENDS ${TV_PLUGIN_ICONS})
add_dependencies(Torvik32 torvik32_plugin_icons)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/res/torvik32.rc PROPERTIES OBJECT_DEPENDS "${TV_PLUGIN_ICONS}")
target_include_directories(Torvik32 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugin ${TV_PLUGIN_RES_OUT})

# The eight entry points must be exported by their plain names beside the engine's.
find_program(TV_MINGW_OBJDUMP NAMES i686-w64-mingw32-objdump REQUIRED)
add_test(NAME torvik32.plugin_exports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TV_MINGW_OBJDUMP} -DDLL=$<TARGET_FILE:Torvik32>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/plugin/check_exports.cmake)

# Plug-in tests load the real DLL (and the stand-in mail client) at run time.
foreach(test IN ITEMS plugin_records_win_test plugin_attach_win_test plugin_extract_win_test
                      mail_client_win_test)
  if(TARGET torvik32_${test})
    add_dependencies(torvik32_${test} Torvik32)
    target_include_directories(torvik32_${test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugin)
    target_link_libraries(torvik32_${test} PRIVATE comdlg32 comctl32 user32 gdi32 version)
    target_compile_definitions(torvik32_${test} PRIVATE TV_PLUGIN_DLL="$<TARGET_FILE:Torvik32>")
  endif()
endforeach()
if(TARGET torvik32_plugin_selection_win_test)
  target_sources(torvik32_plugin_selection_win_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugin/file_selection.cpp)
  target_include_directories(torvik32_plugin_selection_win_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/plugin)
endif()
if(TARGET torvik32_mail_client_win_test)
  add_dependencies(torvik32_mail_client_win_test corvex_mail corvex_mail_plugins)
  target_compile_definitions(torvik32_mail_client_win_test PRIVATE TV_MAIL_CLIENT_DIR="${CMAKE_BINARY_DIR}/tools/mail_client")
endif()

# What the attach test writes must pass the native peers' own tests.
set(TV_PLUGIN_PEER_DIR ${CMAKE_BINARY_DIR}/plugin_attach_out)
if(TARGET torvik32_plugin_attach_win_test)
  target_compile_definitions(torvik32_plugin_attach_win_test PRIVATE TV_PLUGIN_PEER_DIR="${TV_PLUGIN_PEER_DIR}")
  set_tests_properties(torvik32.plugin_attach_win_test PROPERTIES FIXTURES_SETUP plugin_attach_out)
  add_test(NAME torvik32.plugin_attach_peers
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/plugin/check_peers.sh ${TV_PLUGIN_PEER_DIR})
  set_tests_properties(torvik32.plugin_attach_peers PROPERTIES FIXTURES_REQUIRED plugin_attach_out)
endif()
