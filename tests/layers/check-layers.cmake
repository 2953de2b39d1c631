# cmake -DSOURCE_DIR=<src> -P check-layers.cmake
# Fails when a file under src/ includes a layer its library may not use. Every library exports
# the whole of src/ as its include folder, so only this check keeps the includes pointing down:
#   model     on nothing
#   look      on nothing
#   platform  on model
#   ai        on model
#   engine    on ai, model and the platform interfaces
#   overlays, dashboard  on engine, look, model, ai and the platform interfaces
#   app       on everything
# The platform interfaces are the headers directly in platform/; its backend folders
# (platform/x11, platform/qt, ...) are seen only from platform itself and from app, which
# builds them.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed_model model)
set(allowed_look look)
set(allowed_platform platform model)
set(allowed_ai ai model)
set(allowed_engine engine ai model platform-interface)
set(allowed_overlays overlays engine look model ai platform-interface)
set(allowed_dashboard dashboard engine look model ai platform-interface)
set(layers model look platform ai engine overlays dashboard app)

set(violations "")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  if(layer STREQUAL "app" OR NOT layer IN_LIST layers)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" target "${line}")
    if(NOT target MATCHES "/")
      continue() # a file beside it (moc output, a local header)
    endif()
    string(REGEX MATCH "^[^/]+" used "${target}")
    if(NOT used IN_LIST layers)
      continue() # not one of ours
    endif()
    if(used STREQUAL "platform" AND NOT layer STREQUAL "platform")
      if(target MATCHES "^platform/[^/]+$")
        set(used platform-interface)
      else()
        set(used platform-backend)
      endif()
    endif()
    if(NOT used IN_LIST allowed_${layer})
      list(APPEND violations "src/${file}: ${layer} may not include \"${target}\"")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "Includes against the layer order:\n${text}")
endif()
message(STATUS "Every include follows the layer order")
