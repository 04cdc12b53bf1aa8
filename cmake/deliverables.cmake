# Helpers shared by the subsystem build files.

# Adds every direct child folder of the current folder that has a CMakeLists.txt.
macro(rt_add_all_subdirectories)
  file(GLOB _rt_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _rt_children)
  foreach(_rt_child ${_rt_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_rt_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_rt_child}/CMakeLists.txt)
      add_subdirectory(${_rt_child})
    endif()
  endforeach()
endmacro()

# Gives a deliverable its installed file name: the model code followed by `suffix`
# (".DLL", "UI.DLL", "CMND.DLL", "psm.dll", "sm.exe"), or the lower-case model code for
# names the package spells that way ("uninst.exe"). Deliverables export only what they
# mark for export.
function(rt_deliverable target suffix)
  cmake_parse_arguments(ARG "LOWER" "" "" ${ARGN})
  if(ARG_LOWER)
    set(name "${MODEL_CODE_LOWER}${suffix}")
  else()
    set(name "${MODEL_CODE}${suffix}")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${name}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${target} PRIVATE MODEL_CODE_TEXT=u"${MODEL_CODE}")
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY")
    # A library's own references to its exports reach its own code, as a Windows DLL's do,
    # even where a test program links the same code and exports it too.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
  endif()
endfunction()

# Compiles the target's sources in batches (RT_UNITY_BUILD): each batch is one compiler run,
# so the headers and the template instances its files share are compiled once per batch
# instead of once per file. Files of a batch share one translation unit: names of one
# file's anonymous namespace must not clash with another's of the same target.
function(rt_unity_build target)
  if(RT_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${RT_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A fixture of one file's anonymous namespace is, for GCC, a type of another file
      # once the batch includes it; within one translation unit that is harmless.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# A test program: links GoogleTest, the platform and the test support, reuses the shared
# precompiled headers (tests/CMakeLists.txt), and registers each test case with CTest.
# Temporary files of the tests (their machines among them): in the build folder, so that a
# run of the suite leaves nothing outside it, whatever a test or a program it ran left behind.
# Every test program links test_folders (tests/support/test_folders.h), which gives it a
# folder of its own there for its temporary files, HOME and machine.
set(RT_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
file(MAKE_DIRECTORY ${RT_TEST_TMPDIR})
set(RT_TEST_LINK_LIBRARIES test_folders test_support platform GTest::gtest GTest::gmock GTest::gtest_main
  Threads::Threads)
# The tests run with HOME and TMPDIR naming a stand-in of the user's own folders, which the
# fixture rt_user_folders empties before they run and which must be empty after the last
# (tests/CMakeLists.txt): a test that writes where the user's files are fails the suite.
set(RT_TEST_USER_FOLDER ${CMAKE_BINARY_DIR}/test-user-folder)
function(rt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${RT_TEST_LINK_LIBRARIES})
  if(RT_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} REUSE_FROM test_headers)
  endif()
  rt_unity_build(${name})
  # Parameterised cases are named by their name generators, never by a dump of their values.
  # A discovered test's property holds one value only (its lists lose their separators), so
  # HOME and TMPDIR come in two properties; the test support finds the build folder's bin
  # beside the program itself.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "HOME=${RT_TEST_USER_FOLDER}" ENVIRONMENT_MODIFICATION "TMPDIR=set:${RT_TEST_USER_FOLDER}"
    FIXTURES_REQUIRED rt_user_folders)
endfunction()

# Sets `out` to every target defined in folder `dir` and the folders below it, leaving out
# the folders named after SKIP (absolute paths) and those below them.
function(rt_targets_below out dir)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  set(_rt_below "")
  if(NOT dir IN_LIST ARG_SKIP)
    get_property(_rt_below DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_rt_children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_rt_child ${_rt_children})
      rt_targets_below(_rt_child_targets ${_rt_child} SKIP ${ARG_SKIP})
      list(APPEND _rt_below ${_rt_child_targets})
    endforeach()
  endif()
  set(${out} ${_rt_below} PARENT_SCOPE)
endfunction()
