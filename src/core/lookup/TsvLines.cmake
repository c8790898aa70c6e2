# Reads a table file under data/ into the list `lines`, one element a line,
# for the scripts that compile such tables into the program. An empty file
# stops the build. CMake lists split at ';' and group by square brackets, so
# those characters stand as <semicolon>, <open> and <close> in the lines.
function(read_tsv_lines file)
  file(READ "${file}" content)
  if(content STREQUAL "")
    message(FATAL_ERROR "${file}: file is empty")
  endif()
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "[" "<open>" content "${content}")
  string(REPLACE "]" "<close>" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(lines "${content}" PARENT_SCOPE)
endfunction()
