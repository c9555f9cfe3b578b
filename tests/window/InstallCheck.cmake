# Installs the build into a fresh prefix and checks what lands there: the
# program, its desktop entry, its metainfo and its 32 x 32 icon, naming one
# another consistently.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=... -P InstallCheck.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(app_id org.ca3.Viewer)
set(program "${PREFIX}/bin/ca3")
set(desktop_entry "${PREFIX}/share/applications/${app_id}.desktop")
set(metainfo "${PREFIX}/share/metainfo/${app_id}.metainfo.xml")
set(icon "${PREFIX}/share/icons/hicolor/32x32/apps/${app_id}.png")
foreach(installed IN ITEMS "${program}" "${desktop_entry}" "${metainfo}" "${icon}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

execute_process(COMMAND test -x "${program}" RESULT_VARIABLE not_executable)
if(NOT not_executable EQUAL 0)
  message(FATAL_ERROR "${program} is not executable")
endif()

# The icon is the application's own, a 32 x 32 PNG.
file(SHA256 "${icon}" installed_icon)
file(SHA256 "${SOURCE_DIR}/app/icons/ca3.png" source_icon)
if(NOT installed_icon STREQUAL source_icon)
  message(FATAL_ERROR "${icon} is not app/icons/ca3.png")
endif()
file(READ "${icon}" header LIMIT 24 HEX)
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452(........)(........)$")
  message(FATAL_ERROR "${icon} is not a PNG image")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "00000020" OR NOT CMAKE_MATCH_2 STREQUAL "00000020")
  message(FATAL_ERROR "${icon} is not 32 x 32 (width ${CMAKE_MATCH_1}, height ${CMAKE_MATCH_2} in hex)")
endif()

# The entry starts the installed program and names the installed icon; the
# metainfo names the entry and the program.
file(STRINGS "${desktop_entry}" exec_lines REGEX "^Exec=")
file(STRINGS "${desktop_entry}" icon_lines REGEX "^Icon=")
if(NOT exec_lines STREQUAL "Exec=ca3")
  message(FATAL_ERROR "the desktop entry starts '${exec_lines}', not the installed ca3")
endif()
if(NOT icon_lines STREQUAL "Icon=${app_id}")
  message(FATAL_ERROR "the desktop entry names '${icon_lines}', not the installed icon ${app_id}")
endif()
file(READ "${metainfo}" metainfo_text)
if(NOT metainfo_text MATCHES "<launchable type=\"desktop-id\">${app_id}.desktop</launchable>")
  message(FATAL_ERROR "the metainfo does not launch ${app_id}.desktop")
endif()
if(NOT metainfo_text MATCHES "<binary>ca3</binary>")
  message(FATAL_ERROR "the metainfo does not provide the binary ca3")
endif()
if(NOT metainfo_text MATCHES "<id>${app_id}</id>")
  message(FATAL_ERROR "the metainfo's id is not ${app_id}")
endif()
