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
# One virtual desktop: Wine draws the windows' frames and the notification area itself, on
# whatever X display the tests run (Xvfb on a machine without one).
execute_process(COMMAND "${WINE}" reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f
                COMMAND_ERROR_IS_FATAL ANY TIMEOUT 60)
execute_process(COMMAND "${WINE}" reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default
                        /d 1024x768 /f
                TIMEOUT 60 RESULT_VARIABLE configured)
# Wine's own fonts (Debian's fonts-wine) where this Wine looks for fonts in any case: the
# window is drawn in Tahoma and the check marks in Marlett, as on Windows.
file(GLOB wine_fonts /usr/share/wine/fonts/*.ttf)
if(wine_fonts)
  file(COPY ${wine_fonts} DESTINATION "${PREFIX}/drive_c/windows/Fonts")
endif()
# Waits until Wine has written its registry and left.
execute_process(COMMAND "${WINESERVER}" -w TIMEOUT 60)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "could not set Wine's graphics driver: ${configured}")
endif()
