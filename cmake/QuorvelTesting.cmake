# quorvel_add_test(NAME name LABELS unit|integration|gui [threaded] SOURCES ... LIBS ...)
# Labels: unit and integration run in every build, sanitizer builds included;
# "threaded" also runs under ThreadSanitizer; gui needs the window layers.
if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's source for builds like this one.
  set(INSTALL_GTEST OFF CACHE BOOL "")
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Windows tests run under wine64, each with the label "windows". Listing a
# test binary's tests runs it too, so that waits until ctest runs them.
set(QUORVEL_DISCOVERY_MODE POST_BUILD)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(QUORVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  set(QUORVEL_DISCOVERY_MODE PRE_TEST)
endif()

function(quorvel_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(WIN32)
    list(APPEND T_LABELS windows)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    PROPERTIES TIMEOUT ${T_TIMEOUT}
      # One value per property: the discovery script splits lists apart.
      ENVIRONMENT "QUORVEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
      ENVIRONMENT_MODIFICATION "QUORVEL_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE ${QUORVEL_DISCOVERY_MODE})
  # The discovery script splits list values such as "unit;threaded" apart,
  # so the labels go on the discovered tests in a script of their own.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${labels_script}
    "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()

# quorvel_python_test_cases(VAR file): the Class.test_method names of a
# unittest file in this folder, one ctest each; a change to the file lists
# them again.
function(quorvel_python_test_cases var file)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c
      "import ast,sys; t=ast.parse(open(sys.argv[1]).read()); print(';'.join(c.name+'.'+f.name for c in t.body if isinstance(c, ast.ClassDef) for f in c.body if isinstance(f, ast.FunctionDef) and f.name.startswith('test_')))"
      ${CMAKE_CURRENT_SOURCE_DIR}/${file}.py
    OUTPUT_VARIABLE cases OUTPUT_STRIP_TRAILING_WHITESPACE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file}.py)
  set(${var} ${cases} PARENT_SCOPE)
endfunction()
