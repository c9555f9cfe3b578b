# Installs the build into a fresh prefix and checks what lands there: the
# program, its desktop entry, its metainfo, its icon at every size and
# scalable, naming one another consistently, and its manual page, copyright
# and changelog.
#
#   cmake -DBUILD_DIR=... -DBUILT_PROGRAM=... -DPREFIX=... -DAPP_ID=... -DICON_DIR=... -DICON_SIZES=16,22,... -P InstallCheck.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(app_id "${APP_ID}")
set(program "${PREFIX}/bin/ca3")
set(desktop_entry "${PREFIX}/share/applications/${app_id}.desktop")
set(metainfo "${PREFIX}/share/metainfo/${app_id}.metainfo.xml")
set(icons)
string(REPLACE "," ";" icon_sizes "${ICON_SIZES}")
foreach(size IN LISTS icon_sizes)
  list(APPEND icons "${size}x${size}/apps/${app_id}.png")
endforeach()
list(APPEND icons "scalable/apps/${app_id}.svg")
set(manual "${PREFIX}/share/man/man1/ca3.1.gz")
set(copyright "${PREFIX}/share/doc/ca3/copyright")
set(changelog "${PREFIX}/share/doc/ca3/changelog.gz")
foreach(installed IN ITEMS "${program}" "${desktop_entry}" "${metainfo}" "${manual}" "${copyright}" "${changelog}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()

execute_process(COMMAND test -x "${program}" RESULT_VARIABLE not_executable)
if(NOT not_executable EQUAL 0)
  message(FATAL_ERROR "${program} is not executable")
endif()

# The program links no shared library of its own, so neither the built nor
# the installed one has a run path for the loader to search.
foreach(binary IN ITEMS "${BUILT_PROGRAM}" "${program}")
  execute_process(COMMAND readelf --dynamic "${binary}" RESULT_VARIABLE result OUTPUT_VARIABLE dynamic
                  ERROR_VARIABLE dynamic)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${binary}:\n${dynamic}")
  endif()
  if(dynamic MATCHES "\\((RPATH|RUNPATH)\\)[^\n]*")
    message(FATAL_ERROR "${binary} has a run path: ${CMAKE_MATCH_0}")
  endif()
endforeach()

# The icons are the drawn ones, in the hicolor theme under the application's id.
foreach(icon IN LISTS icons)
  set(installed "${PREFIX}/share/icons/hicolor/${icon}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  file(SHA256 "${installed}" installed_icon)
  file(SHA256 "${ICON_DIR}/${icon}" drawn_icon)
  if(NOT installed_icon STREQUAL drawn_icon)
    message(FATAL_ERROR "${installed} is not the drawn ${ICON_DIR}/${icon}")
  endif()
endforeach()

# The entry starts the installed program and names the installed icon; the
# metainfo names the entry and the program.
file(STRINGS "${desktop_entry}" exec_lines REGEX "^Exec=")
file(STRINGS "${desktop_entry}" icon_lines REGEX "^Icon=")
file(STRINGS "${desktop_entry}" class_lines REGEX "^StartupWMClass=")
if(NOT exec_lines STREQUAL "Exec=ca3")
  message(FATAL_ERROR "the desktop entry starts '${exec_lines}', not the installed ca3")
endif()
if(NOT icon_lines STREQUAL "Icon=${app_id}")
  message(FATAL_ERROR "the desktop entry names '${icon_lines}', not the installed icon ${app_id}")
endif()
# The window's X class is the application's name, its program's file name.
if(NOT class_lines STREQUAL "StartupWMClass=ca3")
  message(FATAL_ERROR "the desktop entry pairs with windows of class '${class_lines}', not ca3's")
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
