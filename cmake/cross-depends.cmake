# Read by cpack for another machine's package: what its programs depend on, found by
# dpkg-shlibdeps in the libraries of Debian's cross packages, whose names and architecture
# qualifiers ("libgcc-s1-arm64-cross", "libc6:arm64") become that machine's own package names.
set(work ${CPACK_SINEDD_BINARY_DIR}/cross-depends)
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: sinedd\n\nPackage: sinedd\nArchitecture: ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}\n")
set(arguments)
foreach(program ${CPACK_SINEDD_PROGRAMS})
  list(APPEND arguments -e ${program})
endforeach()
execute_process(COMMAND dpkg-shlibdeps -O -l${CPACK_SINEDD_SYSROOT}/lib ${arguments}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies: ${problems}")
endif()
string(REGEX REPLACE ".*shlibs:Depends=([^\n]*).*" "\\1" depends "${found}")
string(REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross" "" depends "${depends}")
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" depends "${depends}")
# The cross packages give the C++ library no version, where this machine's symbols files would:
# a program built by GCC N needs the library of GCC N or later.
string(REGEX REPLACE "libstdc\\+\\+6(,|$)" "libstdc++6 (>= ${CPACK_SINEDD_COMPILER_MAJOR})\\1" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
