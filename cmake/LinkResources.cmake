# Links every top-level entry of SRC into DST (run at build time, so new
# resource folders appear without re-configuring).
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(entry IN LISTS entries)
  if(NOT EXISTS ${DST}/${entry} AND NOT IS_SYMLINK ${DST}/${entry})
    file(CREATE_LINK ${SRC}/${entry} ${DST}/${entry} SYMBOLIC)
  endif()
endforeach()
