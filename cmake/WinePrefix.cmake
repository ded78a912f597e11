# Makes the Wine prefix of a test run, once: `cmake -DPREFIX=... -DWINE=... -P WinePrefix.cmake`.
# Every step is bounded in time. The null graphics driver lets the Windows programs make
# their windows, message boxes and screenshots without any display.
if(EXISTS "${PREFIX}/system.reg")
  return()
endif()
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
get_filename_component(wine_dir "${WINE}" DIRECTORY)
find_program(WINEBOOT wineboot HINTS "${wine_dir}" REQUIRED)
find_program(WINESERVER NAMES wineserver wineserver64 HINTS "${wine_dir}" /usr/lib/wine REQUIRED)

execute_process(COMMAND "${WINEBOOT}" -i TIMEOUT 240 RESULT_VARIABLE booted)
if(NOT booted EQUAL 0)
  message(FATAL_ERROR "wineboot -i failed or timed out: ${booted}")
endif()
execute_process(COMMAND "${WINE}" reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f
                TIMEOUT 60 RESULT_VARIABLE configured)
# Waits until Wine has written its registry and left.
execute_process(COMMAND "${WINESERVER}" -w TIMEOUT 60)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "could not set Wine's graphics driver: ${configured}")
endif()
