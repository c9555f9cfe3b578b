# The program carries the window icon at every size: each drawn PNG's bytes
# stand in the executable as they are (the resource is embedded uncompressed).
#
#   cmake -DPROGRAM=... -DICON_DIR=... -DAPP_ID=... -DICON_SIZES=16,22,... -P EmbeddedIconCheck.cmake

file(READ "${PROGRAM}" program HEX)
string(REPLACE "," ";" sizes "${ICON_SIZES}")
foreach(size IN LISTS sizes)
  set(icon_file "${ICON_DIR}/${size}x${size}/apps/${APP_ID}.png")
  file(READ "${icon_file}" icon HEX)
  string(LENGTH "${icon}" icon_length)
  if(icon_length EQUAL 0)
    message(FATAL_ERROR "${icon_file} is empty")
  endif()

  # A match must start on a whole byte.
  set(rest "${program}")
  set(found FALSE)
  while(NOT found)
    string(FIND "${rest}" "${icon}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR odd "${at} % 2")
    if(odd EQUAL 0)
      set(found TRUE)
    else()
      math(EXPR next "${at} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
  endwhile()
  if(NOT found)
    message(FATAL_ERROR "${PROGRAM} does not embed the ${size} px window icon ${icon_file}")
  endif()
  message(STATUS "${PROGRAM} embeds ${icon_file}")
endforeach()
