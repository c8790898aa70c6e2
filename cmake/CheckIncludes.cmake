# Keeps the dependencies of the sources running one way.
#
# Inside the core and inside the window each folder has a level; a file may
# include headers of its own folder and of folders on a lower level, never of
# one on its own level or above. The core includes nothing of the window or
# the command line, the command line nothing of the window, and SQLite stays
# inside the core's lookup and locdata folders, in their .cpp files only;
# system headers (unistd.h, fcntl.h, sys/...) in core/base/Os*.cpp only. The
# other libraries' headers (libzip, expat, curl, ...) are included by .cpp
# files only, so that a header of ours carries no library into its users.
#
# Run at configure time (include()) and as a test:
#   cmake -DSOURCE_DIR=<repo>/src -P cmake/CheckIncludes.cmake

if(NOT SOURCE_DIR)
  set(SOURCE_DIR ${PROJECT_SOURCE_DIR}/src)
endif()

set(_core_level_base 0)
set(_core_level_workbook 1)
set(_core_level_export 1)
set(_core_level_web 1)
set(_core_level_lookup 2)
set(_core_level_locdata 3)
set(_core_level_results 3)

# The window: the frame under the lists and the web features, the main
# window on top of them all.
set(_ui_level_frame 0)
set(_ui_level_lists 1)
set(_ui_level_web 1)
set(_ui_level_app 2)

set(_errors "")
file(GLOB_RECURSE _sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.inc)
foreach(_rel IN LISTS _sources)
  string(REGEX MATCH "^([a-z]+)/([A-Za-z_]+)/" _ "${_rel}")
  set(_layer ${CMAKE_MATCH_1})
  set(_folder ${CMAKE_MATCH_2})
  if(NOT _layer)
    string(REGEX MATCH "^([a-z]+)/" _ "${_rel}")
    set(_layer ${CMAKE_MATCH_1})
  endif()
  file(STRINGS ${SOURCE_DIR}/${_rel} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" _inc "${_line}")
    if(_layer STREQUAL "core" AND (_inc MATCHES "^(ui|cli)/" OR _inc MATCHES "^Q[A-Za-z]+(/|$)"))
      list(APPEND _errors "${_rel}: the core includes ${_inc}")
    elseif(_layer STREQUAL "ui" AND _inc MATCHES "^cli/")
      list(APPEND _errors "${_rel}: the window includes ${_inc}")
    elseif(_layer STREQUAL "cli" AND (_inc MATCHES "^ui/" OR _inc MATCHES "^Q[A-Za-z]+(/|$)"))
      list(APPEND _errors "${_rel}: the command line includes ${_inc}")
    elseif(_layer MATCHES "^(core|ui)$" AND _inc MATCHES "^${_layer}/([A-Za-z_]+)/")
      set(_to ${CMAKE_MATCH_1})
      if(NOT DEFINED _${_layer}_level_${_folder})
        list(APPEND _errors "${_rel}: src/${_layer}/${_folder} has no level in cmake/CheckIncludes.cmake")
      elseif(NOT DEFINED _${_layer}_level_${_to})
        list(APPEND _errors "${_rel}: src/${_layer}/${_to} has no level in cmake/CheckIncludes.cmake")
      elseif(NOT _to STREQUAL _folder AND NOT _${_layer}_level_${_to} LESS _${_layer}_level_${_folder})
        list(APPEND _errors "${_rel}: ${_layer}/${_folder} may not include ${_inc}")
      endif()
    endif()
    # The operating system is reached through core/base/Os.h alone, so that
    # a port writes one file again (OsPosix.cpp for Linux).
    if(_inc MATCHES "^(unistd|fcntl|signal|pwd|grp|dirent|pthread|termios|dlfcn|poll|windows|io)\\.h$"
       OR _inc MATCHES "^sys/")
      if(NOT _rel MATCHES "^core/base/Os[A-Za-z]*\\.cpp$")
        list(APPEND _errors "${_rel}: ${_inc} belongs in core/base/Os*.cpp only (see core/base/Os.h)")
      endif()
    endif()
    if(_inc MATCHES "^(zip|expat|expat_external|iconv|zlib|libdeflate|isa-l|igzip_lib|xxhash)\\.h$"
       OR _inc MATCHES "^(curl|unicode|phonenumbers|isa-l)/")
      if(NOT _rel MATCHES "\\.cpp$")
        list(APPEND _errors "${_rel}: a header includes ${_inc} (include it in the .cpp file, declare ahead)")
      endif()
    endif()
    # SQLite belongs to the database code of the core, and no header
    # carries it further (the window and the command line include headers).
    if(_inc MATCHES "^sqlite3")
      if(NOT _layer STREQUAL "core" OR NOT _folder MATCHES "^(lookup|locdata)$")
        list(APPEND _errors "${_rel}: only the core's lookup and locdata talk to SQLite, not ${_inc}")
      elseif(NOT _rel MATCHES "\\.cpp$")
        list(APPEND _errors "${_rel}: a header of the core includes ${_inc}; declare the handle ahead instead")
      endif()
    endif()
  endforeach()
endforeach()

if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "Includes against the order of the layers:\n  ${_text}")
endif()
