# Checks that every include of the project's own files points the one way, app -> midi ->
# platform, also in headers that no target of their own layer compiles.
#
#   cmake -DSOURCE_DIR=<project root> -P scripts/check-layers.cmake
#
# An include is resolved as the build would find it: beside the including file (quoted includes
# only), then as "rtl/...", "win/...", "winmm/...", "ui/..." in platform/, "support/..." in
# tests/, and from the project root ("midi/...", "app/...", "tests/support/..."). What resolves
# to no file of the project is a system header and is not checked.
if(NOT SOURCE_DIR)
  get_filename_component(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()

# Folder of the including file (first match wins) and the folders its includes may reach.
set(rules
  "platform/|platform/"
  "midi/|midi/ platform/"
  "app/|app/ midi/ platform/"
  # The shared helpers serve the engine's tests and the benchmarks too (songs built in memory,
  # the engine's output over the trace backend), never the application's code.
  "tests/support/|tests/support/ midi/ platform/"
  "tests/platform/|tests/platform/ tests/support/ platform/"
  "tests/midi/|tests/midi/ tests/support/ midi/ platform/"
  "tests/fuzz/|tests/fuzz/ tests/midi/ tests/support/ midi/ platform/"
  "tests/app/|tests/app/ tests/support/ app/ midi/ platform/"
  "bench/|bench/ tests/support/ app/ midi/ platform/"
  "tools/|tools/")

set(globs)
foreach(folder platform midi app tests bench tools)
  foreach(ext h hpp c cc cpp)
    list(APPEND globs ${SOURCE_DIR}/${folder}/*.${ext})
  endforeach()
endforeach()
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${globs})
list(SORT files)

set(faults 0)
set(checked 0)
foreach(file ${files})
  set(allowed "")
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 prefix)
    string(FIND "${file}" "${prefix}" at)
    if(at EQUAL 0)
      list(GET parts 1 allowed)
      string(REPLACE " " ";" allowed "${allowed}")
      break()
    endif()
  endforeach()
  if(NOT allowed)
    message(SEND_ERROR "${file}: no layer rule covers this folder")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  get_filename_component(dir ${SOURCE_DIR}/${file} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line ${lines})
    string(REGEX MATCH "include[ \t]*([\"<])([^\">]+)[\">]" _ "${line}")
    set(quote "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(candidates ${SOURCE_DIR}/platform/${name} ${SOURCE_DIR}/tests/${name} ${SOURCE_DIR}/${name})
    if(quote STREQUAL "\"")
      list(PREPEND candidates ${dir}/${name})
    endif()
    set(target "")
    foreach(candidate ${candidates})
      if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
        cmake_path(NORMAL_PATH candidate OUTPUT_VARIABLE target)
        break()
      endif()
    endforeach()
    if(NOT target)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${target})
    set(ok FALSE)
    foreach(folder ${allowed})
      string(FIND "${relative}" "${folder}" at)
      if(at EQUAL 0)
        set(ok TRUE)
        break()
      endif()
    endforeach()
    if(NOT ok)
      set(close ">")
      if(quote STREQUAL "\"")
        set(close "\"")
      endif()
      list(JOIN allowed " " seen)
      message(SEND_ERROR "${file}: includes ${quote}${name}${close} (${relative}); it may see only ${seen}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layers app -> midi -> platform")
endif()
message(STATUS "layers: ${checked} includes in ${count} files point the right way")
