# Works out which date to stamp into the default database: the day of the
# newest libphonenumber release (not newer than the installed one) that
# changed the Chinese place names of +86, from data/geocoder-data-dates.tsv.
# The package's own date says when Debian built it, not how fresh the
# locations are; a date later than the data would promise prefixes it does
# not know. Reading the date from a table (not the clock) keeps rebuilds
# identical.
#
# Sets the variable to yyyy-mm-dd, or to "libphonenumber X.Y.Z" when the
# table has no release up to the installed one, or to "unknown".

function(phoneloc_geocoder_data_date out_var dates_table)
  set(_result "unknown")
  set(_version "")
  find_program(_dpkg_query dpkg-query)
  if(_dpkg_query)
    execute_process(
      COMMAND ${_dpkg_query} -W -f=\${Version} libphonenumber8
      OUTPUT_VARIABLE _version ERROR_QUIET RESULT_VARIABLE _rc
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0)
      set(_version "")
    endif()
  endif()

  # "8.12.57+ds-3" -> "8.12.57": the Debian revision and repack tag say
  # nothing about the data.
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" _upstream "${_version}")
  if(NOT _upstream)
    set(${out_var} "${_result}" PARENT_SCOPE)
    return()
  endif()
  set(_result "libphonenumber ${_upstream}")

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dates_table})
  file(STRINGS ${dates_table} _rows ENCODING UTF-8)
  set(_known "")
  foreach(_row IN LISTS _rows)
    if(_row MATCHES "^([0-9]+(\\.[0-9]+)*)\t([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\t")
      set(_row_version "${CMAKE_MATCH_1}")
      set(_row_date "${CMAKE_MATCH_3}")
      if(_row_version VERSION_LESS_EQUAL _upstream AND
         (NOT _known OR _row_version VERSION_GREATER _known))
        set(_known "${_row_version}")
        set(_result "${_row_date}")
      endif()
    endif()
  endforeach()

  # Debian's changelog repeats the release notes of the versions it
  # packaged. A later change to the Chinese data than the table knows is
  # reported, and the date stays the older one until the table is updated:
  # too old a date is a smaller fault than too new a one.
  set(_changelog /usr/share/doc/libphonenumber8/changelog.Debian.gz)
  find_program(_gzip gzip)
  if(_known AND _gzip AND EXISTS ${_changelog})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
    execute_process(
      COMMAND ${_gzip} -dc ${_changelog}
      OUTPUT_VARIABLE _log ERROR_QUIET RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      string(REPLACE ";" "," _log "${_log}")
      string(REPLACE "\n" ";" _lines "${_log}")
      set(_in_range FALSE)
      set(_in_geocoding FALSE)
      set(_newer "")
      foreach(_line IN LISTS _lines)
        if(_line MATCHES "^[a-z0-9.+-]+ \\(([^)]*)\\)")
          string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" _entry_upstream "${CMAKE_MATCH_1}")
          set(_in_range FALSE)
          if(_entry_upstream VERSION_GREATER _known AND _entry_upstream VERSION_LESS_EQUAL _upstream)
            set(_in_range TRUE)
          endif()
          set(_in_geocoding FALSE)
        elseif(_line MATCHES "^ *[-*] ")
          set(_in_geocoding FALSE)
          if(_line MATCHES "geocoding data")
            set(_in_geocoding TRUE)
          endif()
        endif()
        if(_in_range AND _in_geocoding AND _line MATCHES "(^|[ ,:])86 \\([^)]*zh")
          list(APPEND _newer "${_entry_upstream}")
        endif()
      endforeach()
      if(_newer)
        list(REMOVE_DUPLICATES _newer)
        string(REPLACE ";" ", " _newer "${_newer}")
        message(WARNING "libphonenumber ${_newer} changed the Chinese geocoding data of +86, "
                        "later than ${_known} in ${dates_table}; add its release day there")
      endif()
    endif()
  endif()
  set(${out_var} "${_result}" PARENT_SCOPE)
endfunction()
