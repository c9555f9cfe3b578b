# The program carries the window icon: the drawn PNG's bytes stand in the
# executable as they are (the resource is embedded uncompressed).
#
#   cmake -DPROGRAM=... -DICON=... -P EmbeddedIconCheck.cmake

file(READ "${ICON}" icon HEX)
file(READ "${PROGRAM}" program HEX)
string(LENGTH "${icon}" icon_length)
if(icon_length EQUAL 0)
  message(FATAL_ERROR "${ICON} is empty")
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
  message(FATAL_ERROR "${PROGRAM} does not embed the window icon ${ICON}: the window would have no icon")
endif()
message(STATUS "${PROGRAM} embeds ${ICON}")
