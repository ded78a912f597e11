# Per-target settings: the language level and the warnings are set on each target,
# never through global flags.
function(orvo_target_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
    if(ORVO_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    if(ORVO_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  if(WIN32)
    # The program speaks the ANSI ("A") Windows API throughout; windows.h stays lean.
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  endif()
endfunction()

# A GoogleTest executable registered with CTest. PRIVATE_BUS runs each test case under
# dbus-run-session, on a session bus of its own.
#
# A cross build registers each program as one test, run through the emulator (Wine) once
# for all its cases: starting Wine per case would cost more than the cases themselves.
function(orvo_add_test name)
  cmake_parse_arguments(ARG "PRIVATE_BUS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orvo_target_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  # case_names.h and the other helpers shared by the tests.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    orvo_emulated_test(${name})
    return()
  endif()
  if(ARG_PRIVATE_BUS)
    # gtest_discover_tests runs the listing and every case through this launcher.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "dbus-run-session;--")
  endif()
  # A case is registered under its name alone: a parameter's printed value would put
  # its bytes, different in every build, into the name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

# A test that runs a Windows program under Wine: in the build's own Wine prefix, made
# once by the wine_prefix fixture. Does nothing for a native build.
function(orvo_emulated_test test)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${ORVO_WINEPREFIX};WINEDEBUG=-all"
    FIXTURES_REQUIRED wine_prefix
    TIMEOUT 300)
endfunction()
