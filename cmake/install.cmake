# Installation: the six programs go to the configured program directory
# under the installation prefix, which defaults to the configured prefix.
# `cmake --install` honours DESTDIR, so a package can be staged anywhere;
# the programs find their library and libexec directories relative to
# where they are run from.  Test hosts and stand-ins are never installed.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${TAV_PREFIX}" CACHE PATH "Installation prefix" FORCE)
endif()

# The program directory relative to the prefix, when it lies under it.
string(REGEX REPLACE "/$" "" tav_prefix_dir "${TAV_PREFIX}")
string(REGEX REPLACE "/$" "" tav_bin_dir "${TAV_BIN_DIR}")
string(FIND "${tav_bin_dir}/" "${tav_prefix_dir}/" tav_bin_at)
if(tav_bin_at EQUAL 0)
  file(RELATIVE_PATH tav_bin_destination "${tav_prefix_dir}" "${tav_bin_dir}")
else()
  set(tav_bin_destination "${tav_bin_dir}")
endif()

install(TARGETS tav tav__ tavfortran tav_ar tav_nm tav_ranlib
        RUNTIME DESTINATION "${tav_bin_destination}")

# The target-and-version directories of the library and libexec trees, even
# while empty: the drivers' and wrappers' tool directories are reached
# through them with "../" steps, which only resolve through directories
# that exist.
foreach(dir "${TAV_LIB_DIR}" "${TAV_LIBEXEC_DIR}")
  string(REGEX REPLACE "/$" "" dir "${dir}")
  string(FIND "${dir}/" "${tav_prefix_dir}/" at)
  if(at EQUAL 0)
    file(RELATIVE_PATH dir "${tav_prefix_dir}" "${dir}")
  endif()
  install(DIRECTORY DESTINATION "${dir}/${TAV_TARGET}/${TAV_VERSION_NUMBER}")
endforeach()
