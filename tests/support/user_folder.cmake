# The stand-in of the user's own folders that the tests run with as HOME and TMPDIR
# (cmake/deliverables.cmake): "cmake -DFOLDER=DIR -DSTEP=empty -P user_folder.cmake" makes it
# an empty folder before the tests run; STEP=check fails, naming what lies in it, when a test
# left anything there.
if(STEP STREQUAL "empty")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
elseif(STEP STREQUAL "check")
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
  if(left)
    list(SORT left)
    list(JOIN left "\n  " names)
    message(FATAL_ERROR "the tests wrote into ${FOLDER}, their stand-in of the user's HOME and TMPDIR:\n  ${names}")
  endif()
else()
  message(FATAL_ERROR "STEP must be empty or check")
endif()
