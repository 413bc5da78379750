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

# The rules split: the folder prefixes, and at the same index the folders each may reach.
set(prefixes)
set(reaches)
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 prefix)
  list(GET parts 1 reach)
  list(APPEND prefixes "${prefix}")
  list(APPEND reaches "${reach}")
endforeach()

# The first of the prefixes that the text begins with, or "" for none.
function(first_prefix out text)
  foreach(prefix ${ARGN})
    string(FIND "${text}" "${prefix}" at)
    if(at EQUAL 0)
      set(${out} "${prefix}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/source-files.cmake)
drumkit_source_files(files ${SOURCE_DIR} RELATIVE)

set(faults 0)
set(checked 0)
foreach(file ${files})
  first_prefix(prefix "${file}" ${prefixes})
  if(NOT prefix)
    message(SEND_ERROR "${file}: no layer rule covers this folder")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  list(FIND prefixes "${prefix}" rule)
  list(GET reaches ${rule} allowed)
  string(REPLACE " " ";" allowed "${allowed}")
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
    first_prefix(folder "${relative}" ${allowed})
    if(NOT folder)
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
