# The sample old backup "sample.lzt" beside the program: makesample creates a
# small school's database in the old layout, and Info-ZIP packs it as the
# entry "info.dll" with traditional encryption under the archive password of
# the build, as the old version's backups are made.
add_executable(makesample ${CMAKE_CURRENT_LIST_DIR}/makesample.cpp)
target_link_libraries(makesample PRIVATE jet)
# The maker runs on the build machine: a cross build takes the file from a
# native one (DBC_HOST_BIN_DIR, cmake/win32/front_end.cmake).
if(NOT CMAKE_CROSSCOMPILING)
  find_program(DBC_ZIP_EXECUTABLE zip REQUIRED)
  set(_sample_work ${CMAKE_CURRENT_BINARY_DIR}/sample)
  add_custom_command(
    OUTPUT ${DBC_BIN_DIR}/sample.lzt
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_sample_work} ${DBC_BIN_DIR}/sample.lzt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sample_work}
    COMMAND makesample ${_sample_work}/info.dll
    COMMAND ${DBC_ZIP_EXECUTABLE} -q -X -j -P "${DBC_ARCHIVE_PASSWORD}" ${DBC_BIN_DIR}/sample.lzt ${_sample_work}/info.dll
    DEPENDS makesample
    COMMENT "Building the sample old backup sample.lzt"
    VERBATIM)
  add_custom_target(sample_backup ALL DEPENDS ${DBC_BIN_DIR}/sample.lzt)
endif()
