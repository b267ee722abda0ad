# Writes OUT: a header with one hash of the tool's source files, the "tool
# version" in tl_art's cache keys. Every build variant compiles the same
# sources, so they share the cache; any change to the tool redoes it.
#   cmake -DOUT=file.h -DSOURCES="a;b;..." -P source_hash.cmake
set(all "")
foreach(f ${SOURCES})
  file(SHA256 ${f} h)
  string(APPEND all "${h}")
endforeach()
string(SHA256 hash "${all}")
set(text "#define TL_ART_SOURCE_HASH \"${hash}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
