# Holds every #include of the engine to its layer order: a folder may include
# its own layer and the layers below it, never one above.
#   cmake -DROOT=<torvik32 folder> -P include_layers.cmake
# Fails listing each include that points up.

# From the floor up; folders named together share a layer.
set(layers
  "include"
  "core"
  "file"
  "codec"
  "frame"
  "zip own decode classify"
  "registry"
  "api"
  "plugin res")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<torvik32 folder> -P include_layers.cmake")
endif()

set(folders)
list(LENGTH layers count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET layers ${i} entry)
  string(REPLACE " " ";" names "${entry}")
  foreach(name IN LISTS names)
    set(rank_${name} ${i})
    list(APPEND folders ${name})
  endforeach()
endforeach()

set(upward)
set(checked 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.rc")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" target "${line}")
      math(EXPR checked "${checked} + 1")
      if(target MATCHES "/")
        string(REGEX REPLACE "/.*$" "" to "${target}")
      elseif(target STREQUAL "torvik32.h")
        set(to include)
      else()
        continue()  # a file beside the includer
      endif()
      if(NOT DEFINED rank_${to})
        continue()  # not an engine folder
      endif()
      if(rank_${to} GREATER rank_${folder})
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        list(APPEND upward "${shown} (${folder}) includes \"${target}\" (${to})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(upward)
  list(JOIN upward "\n  " text)
  message(FATAL_ERROR "includes that point up a layer:\n  ${text}")
endif()
message(STATUS "include layers: ${checked} includes, none points up")
