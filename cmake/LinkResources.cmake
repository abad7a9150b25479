# Links every top-level entry of SRC into DST (run at build time, so new
# resource folders appear without re-configuring). The folders of MERGED are
# made as real folders in DST holding links to their entries, so generated
# files (the content library's strings tables) can sit beside them.
cmake_policy(SET CMP0057 NEW)
set(MERGED en.lproj)
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(entry IN LISTS entries)
  if(entry IN_LIST MERGED AND IS_DIRECTORY ${SRC}/${entry})
    if(IS_SYMLINK ${DST}/${entry})
      file(REMOVE ${DST}/${entry})
    endif()
    file(MAKE_DIRECTORY ${DST}/${entry})
    file(GLOB children RELATIVE ${SRC}/${entry} ${SRC}/${entry}/*)
    foreach(child IN LISTS children)
      if(NOT EXISTS ${DST}/${entry}/${child} AND NOT IS_SYMLINK ${DST}/${entry}/${child})
        file(CREATE_LINK ${SRC}/${entry}/${child} ${DST}/${entry}/${child} SYMBOLIC)
      endif()
    endforeach()
  elseif(NOT EXISTS ${DST}/${entry} AND NOT IS_SYMLINK ${DST}/${entry})
    file(CREATE_LINK ${SRC}/${entry} ${DST}/${entry} SYMBOLIC)
  endif()
endforeach()
