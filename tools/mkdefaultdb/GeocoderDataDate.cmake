# Works out which date to stamp into the default database: the day the
# installed libphonenumber release was packaged. The geocoder data is frozen
# inside that release, so the date tells users how fresh the locations are,
# and reading it from the package (not the clock) keeps rebuilds identical.
#
# Sets PHONELOC_GEOCODER_DATA_DATE to yyyy-mm-dd, or to "libphonenumber X.Y.Z"
# when only the version can be found, or to "unknown".

function(phoneloc_geocoder_data_date out_var)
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
  if(_upstream)
    set(_result "libphonenumber ${_upstream}")
  endif()

  set(_changelog /usr/share/doc/libphonenumber8/changelog.Debian.gz)
  find_program(_gzip gzip)
  if(_upstream AND _gzip AND EXISTS ${_changelog})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_changelog})
    execute_process(
      COMMAND ${_gzip} -dc ${_changelog}
      OUTPUT_VARIABLE _log ERROR_QUIET RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      # Newest entries come first, so the last entry of this upstream version
      # is the upload that brought its data in; later uploads of the same
      # version only changed the packaging.
      string(REPLACE ";" "," _log "${_log}")
      string(REPLACE "\n" ";" _lines "${_log}")
      set(_in_version FALSE)
      set(_stamp "")
      foreach(_line IN LISTS _lines)
        if(_line MATCHES "^[a-z0-9.+-]+ \\(([^)]*)\\)")
          string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" _entry_upstream "${CMAKE_MATCH_1}")
          if(_entry_upstream STREQUAL _upstream)
            set(_in_version TRUE)
          else()
            set(_in_version FALSE)
          endif()
        elseif(_in_version AND _line MATCHES "^ -- .*  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9][0-9][0-9][0-9]) ")
          set(_stamp "${CMAKE_MATCH_3};${CMAKE_MATCH_2};${CMAKE_MATCH_1}")
        endif()
      endforeach()
      if(_stamp)
        list(GET _stamp 0 _year)
        list(GET _stamp 1 _month_name)
        list(GET _stamp 2 _day)
        set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(FIND _months "${_month_name}" _month)
        if(_month GREATER_EQUAL 0)
          math(EXPR _month "${_month} + 1")
          if(_month LESS 10)
            set(_month "0${_month}")
          endif()
          string(LENGTH "${_day}" _day_len)
          if(_day_len EQUAL 1)
            set(_day "0${_day}")
          endif()
          set(_result "${_year}-${_month}-${_day}")
        endif()
      endif()
    endif()
  endif()
  set(${out_var} "${_result}" PARENT_SCOPE)
endfunction()
