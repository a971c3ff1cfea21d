# The Win32 front end and the files beside the .exe; called once the
# top-level CMakeLists.txt has been read.
function(dbc_add_win32_front_end)
  # Read into the top-level directory (a deferred call may not add
  # directories), so the front end's files name their own folders.
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/win32/CMakeLists.txt)
    include(${CMAKE_SOURCE_DIR}/src/win32/CMakeLists.txt)
  endif()
  # Tools that make data files run on the build machine, in a native build;
  # scripts/build-windows points DBC_HOST_BIN_DIR at its bin/ folder.
  if(DBC_HOST_BIN_DIR)
    set(DBC_HOST_FILES "Zel.ds;*.lzt;*.dbs" CACHE STRING "Files of DBC_HOST_BIN_DIR copied beside the .exe")
    add_custom_target(dbc_host_files ALL
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${DBC_HOST_BIN_DIR} -DDEST=${DBC_BIN_DIR}
              "-DPATTERNS=${DBC_HOST_FILES}" -P ${CMAKE_SOURCE_DIR}/cmake/win32/copy_host_files.cmake
      COMMENT "Copying the build machine's data files beside the .exe"
      VERBATIM)
  endif()
endfunction()
