# The flags of the compiles and links, as targets that each target links:
#   ca3_warnings     the compiler's warnings; errors with CA3_WARNINGS_AS_ERRORS
#   ca3_hardening    position-independent code and, in the Release build the
#                    package is made from, every protection hardening-check
#                    looks for (scripts/check-package runs it)
#   ca3_sanitizers   AddressSanitizer and UndefinedBehaviorSanitizer, with
#                    CA3_SANITIZE
#   ca3_build_flags  all three, for every target of the project but code that
#                    runs inside another program (tests/wayland/inside), which
#                    links the first two alone

add_library(ca3_warnings INTERFACE)
target_compile_options(ca3_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(CA3_WARNINGS_AS_ERRORS)
  target_compile_options(ca3_warnings INTERFACE -Werror)
endif()

include(CheckPIESupported)
check_pie_supported()
add_library(ca3_hardening INTERFACE)
set_target_properties(ca3_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
set(release_protections -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
                        -fstack-clash-protection -fcf-protection)
target_compile_options(ca3_hardening INTERFACE "$<$<CONFIG:Release>:${release_protections}>")
target_link_options(ca3_hardening INTERFACE "$<$<CONFIG:Release>:LINKER:-z,relro;LINKER:-z,now>")

add_library(ca3_sanitizers INTERFACE)
if(CA3_SANITIZE)
  target_compile_options(ca3_sanitizers INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=all)
  target_link_options(ca3_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

add_library(ca3_build_flags INTERFACE)
target_link_libraries(ca3_build_flags INTERFACE ca3_warnings ca3_hardening ca3_sanitizers)

# ca3_check_build_flags(DIRECTORY): stops the configuration at a target of
# DIRECTORY, or of a folder below it, that is compiled without the flags.
function(ca3_check_build_flags directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT ca3_build_flags IN_LIST links AND NOT (ca3_warnings IN_LIST links AND ca3_hardening IN_LIST links))
      message(FATAL_ERROR "${target} is built without the project's flags: it links neither ca3_build_flags "
                          "nor ca3_warnings and ca3_hardening (cmake/BuildFlags.cmake)")
    endif()
  endforeach()
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    ca3_check_build_flags(${folder})
  endforeach()
endfunction()
