# cmake -DSOURCE=dir -DDEST=dir -DPATTERNS="a;*.b" -P copy_host_files.cmake
file(MAKE_DIRECTORY ${DEST})
foreach(_p ${PATTERNS})
  file(GLOB _files LIST_DIRECTORIES false ${SOURCE}/${_p})
  foreach(_f ${_files})
    file(COPY ${_f} DESTINATION ${DEST})
  endforeach()
endforeach()
