# cmake -DOBJDUMP=<objdump> -DDLL=<Torvik32.dll> -P check_exports.cmake
# Fails unless the DLL's export table names the eight cms_ entry points and a
# sample of the engine's functions plainly, without any @n decoration.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table.*" exports "${table}")
if(exports STREQUAL "")
  message(FATAL_ERROR "no export name table in ${DLL}")
endif()
set(missing)
foreach(name cms_plugin_version cms_plugin_init cms_attacher_info cms_attacher_hook
             cms_special_info cms_special_hook cms_plugin_finish cms_free
             newArchiveWriter createArchive newArchiveReader decodeArchive getEngineErrorString)
  if(NOT exports MATCHES "\\] ${name}\n")
    list(APPEND missing ${name})
  endif()
endforeach()
if(exports MATCHES "@[0-9]+")
  message(FATAL_ERROR "decorated export names in ${DLL}:\n${exports}")
endif()
if(missing)
  message(FATAL_ERROR "not exported by plain name: ${missing}")
endif()
message(STATUS "all eight cms_ entry points exported undecorated beside the engine")
