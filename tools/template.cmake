# The default template archive "Zel.ds" beside the program: maketemplate
# creates "Zel.tmp" from the schema in resources/, and Info-ZIP packs it with
# traditional encryption under the archive password of the build.
add_executable(maketemplate ${CMAKE_CURRENT_LIST_DIR}/maketemplate.cpp)
target_link_libraries(maketemplate PRIVATE tool)
# The maker runs on the build machine: a cross build takes the file from a
# native one (DBC_HOST_BIN_DIR, cmake/win32/front_end.cmake).
if(NOT CMAKE_CROSSCOMPILING)
  find_program(DBC_ZIP_EXECUTABLE zip REQUIRED)
  set(_schema ${CMAKE_SOURCE_DIR}/resources/zel_template_schema.txt)
  set(_work ${CMAKE_CURRENT_BINARY_DIR}/template)
  add_custom_command(
    OUTPUT ${DBC_BIN_DIR}/Zel.ds
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_work} ${DBC_BIN_DIR}/Zel.ds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_work}
    COMMAND maketemplate ${_schema} ${_work}/Zel.tmp
    COMMAND ${DBC_ZIP_EXECUTABLE} -q -X -j -P "${DBC_ARCHIVE_PASSWORD}" ${DBC_BIN_DIR}/Zel.ds ${_work}/Zel.tmp
    DEPENDS maketemplate ${_schema}
    COMMENT "Building the template archive Zel.ds"
    VERBATIM)
  add_custom_target(template_archive ALL DEPENDS ${DBC_BIN_DIR}/Zel.ds)
endif()
