# Read by CPack when it makes the package: the Depends field from the libraries that the
# installed programs need, by dpkg-shlibdeps with the libraries' own symbols files, as a
# Debian maintainer's build would have it. A native build's come from this system's
# packages; a cross build's from the target's root (cmake/toolchains/sysroot.cmake), whose
# own dpkg database tells which package holds each of its files.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(triple ${CPACK_SUITE_TRIPLE})
set(search)
if(CPACK_SUITE_SYSROOT)
  set(search -l${CPACK_SUITE_SYSROOT}/lib/${triple} -l${CPACK_SUITE_SYSROOT}/usr/lib/${triple}
             --admindir=${CPACK_SUITE_SYSROOT}/var/lib/dpkg)
endif()

file(STRINGS ${CPACK_SUITE_ELF_LIST} programs)
list(TRANSFORM programs PREPEND -e OUTPUT_VARIABLE executables)
# dpkg-shlibdeps wants the layout of a Debian source tree around it.
set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${search} ${executables}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE complaints
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps failed:\n${complaints}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
string(STRIP "${found}" CPACK_DEBIAN_PACKAGE_DEPENDS)
