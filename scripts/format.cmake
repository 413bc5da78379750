# Formats the project's C and C++ files with the root .clang-format, or with -DCHECK=ON only
# checks them and fails naming every file that differs.
#
#   cmake -P scripts/format.cmake             # or: cmake --build <dir> --target format
#   cmake -DCHECK=ON -P scripts/format.cmake  # or: cmake --build <dir> --target format-check
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
find_program(CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)

include(${CMAKE_CURRENT_LIST_DIR}/source-files.cmake)
drumkit_source_files(files ${root})

if(CHECK)
  execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run -Werror ${files}
    WORKING_DIRECTORY ${root} RESULT_VARIABLE result ERROR_VARIABLE diagnostics)
  if(NOT result EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${diagnostics}")
    set(named "")
    foreach(line ${lines})
      string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${line}")
      file(RELATIVE_PATH file ${root} ${file})
      list(APPEND named ${file})
    endforeach()
    list(REMOVE_DUPLICATES named)
    list(JOIN named "\n  " named)
    message(FATAL_ERROR "Not formatted (run the format target or scripts/format.cmake):\n  ${named}")
  endif()
  list(LENGTH files count)
  message(STATUS "format: ${count} files as .clang-format wants them")
else()
  execute_process(COMMAND ${CLANG_FORMAT} --style=file -i ${files}
    WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
endif()
