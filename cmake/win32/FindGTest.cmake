# GoogleTest for the cross build: compiled from source (no prebuilt Windows
# libraries exist), with the same target names the stock module provides.
if(NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DBC_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Third-party code: our warning flags do not apply to it.
  foreach(_t gtest gtest_main gmock gmock_main)
    if(TARGET ${_t})
      set_property(TARGET ${_t} PROPERTY COMPILE_OPTIONS -w)
    endif()
  endforeach()
endif()
set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
