# Copies SRC to DST unless DST exists already.
if(EXISTS "${SRC}" AND NOT EXISTS "${DST}")
  configure_file("${SRC}" "${DST}" COPYONLY)
endif()
