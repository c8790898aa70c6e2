# Fails when the window test program knows a class that ctest does not run,
# or the other way round. -DPROGRAM=ui_tests -DCLASSES=A,B,...
execute_process(COMMAND ${PROGRAM} --classes OUTPUT_VARIABLE _known RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --classes failed: ${_rc}")
endif()
string(STRIP "${_known}" _known)
string(REPLACE "\n" ";" _known "${_known}")
string(REPLACE "," ";" _listed "${CLASSES}")
list(SORT _known)
list(SORT _listed)
if(NOT _known STREQUAL _listed)
  message(FATAL_ERROR "ui_tests knows the classes ${_known}; tests/CMakeLists.txt lists ${_listed}")
endif()
