# Debian packages of the suite, made by CPack from any preset's build:
#   cpack --config build/<preset>/CPackConfig.cmake -B DIR
# gives DIR/boardsuite_<version>-<release>_<architecture>.deb for the build's target.
# Include it after every program, since what the package holds and needs follows the
# targets the build has.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(suite_maintainer "boardsuite developers <maintainers@users.noreply.c-seed-73d8436c.example>")
set(SUITE_PACKAGE_MAINTAINER ${suite_maintainer} CACHE STRING "Maintainer field of the Debian package")
# A build folder configured before keeps the former placeholder in its cache.
if(SUITE_PACKAGE_MAINTAINER STREQUAL "Seed 73d8436c maintainers <maintainers@users.noreply.c-seed-73d8436c.example>")
  set(SUITE_PACKAGE_MAINTAINER ${suite_maintainer} CACHE STRING "Maintainer field of the Debian package" FORCE)
endif()
set(CPACK_PACKAGE_CONTACT ${SUITE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SUITE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stress and measuring programs for Raspberry Pi class boards")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The target's Debian architecture: a cross build must not take the build machine's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(armv7|armv6|arm$)")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
else()
  message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
# The description's last paragraph says which machines the package is for.
file(READ ${CMAKE_SOURCE_DIR}/packaging/description.txt suite_description)
file(READ ${CMAKE_SOURCE_DIR}/packaging/machines-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.txt suite_machines)
set(CPACK_PACKAGE_DESCRIPTION "${suite_description}\n${suite_machines}")

# Depends is worked out when the package is made (cmake/SuitePackageDepends.cmake), from
# the libraries the installed programs need, by dpkg-shlibdeps.
get_property(suite_installed GLOBAL PROPERTY SUITE_INSTALLED_PROGRAMS)
get_property(suite_helpers GLOBAL PROPERTY SUITE_INSTALLED_HELPERS)
list(APPEND suite_installed ${suite_helpers})
list(TRANSFORM suite_installed REPLACE "^(.+)$" "$<TARGET_FILE:\\1>" OUTPUT_VARIABLE suite_elf_targets)
set(CPACK_SUITE_ELF_LIST ${CMAKE_BINARY_DIR}/packaging/installed-programs.txt)
file(GENERATE OUTPUT ${CPACK_SUITE_ELF_LIST} CONTENT "$<JOIN:${suite_elf_targets},\n>\n")
if(SUITE_TRIPLE)
  set(CPACK_SUITE_TRIPLE ${SUITE_TRIPLE})
else()
  set(CPACK_SUITE_TRIPLE ${CMAKE_LIBRARY_ARCHITECTURE})
endif()
set(CPACK_SUITE_SYSROOT ${SUITE_SYSROOT})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/SuitePackageDepends.cmake)
if(TARGET Vistamark)
  # Mesa's drivers behind the EGL and GLES dispatch libraries: without the DRI driver,
  # Mesa's EGL cannot start, so the graphics test cannot run on a Mesa system (every
  # Raspberry Pi OS). Recommended, not required: the other programs need neither, and a
  # machine with its vendor's EGL needs no Mesa (the README says how to leave them out).
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
endif()

# The documents Debian asks of every package: the copyright (machine-readable), the
# upstream changelog as changelog.gz and the package's own as changelog.Debian.gz, both
# compressed without a time stamp so that the same sources give the same package; and the
# README, which the manual pages name by its installed path.
set(suite_docs ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${suite_docs})
add_custom_command(OUTPUT ${suite_docs}/changelog.gz ${suite_docs}/changelog.Debian.gz
                   COMMAND ${SUITE_GZIP} -9nc ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${suite_docs}/changelog.gz
                   COMMAND ${SUITE_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${suite_docs}/changelog.Debian.gz
                   DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/packaging/changelog
                   COMMENT "Compressing the changelogs")
add_custom_target(suite_package_docs ALL DEPENDS ${suite_docs}/changelog.gz ${suite_docs}/changelog.Debian.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${suite_docs}/README.md
              ${suite_docs}/changelog.gz ${suite_docs}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed README's links lead where the package puts things: the manual pages, the
# copyright and changelog beside it, its pictures in docs/ beside it; a link to a file of
# the sources that the package lacks becomes its plain text.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
file(READ ${CMAKE_SOURCE_DIR}/README.md suite_readme)
set(suite_man1 ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1)
string(REGEX REPLACE "\\]\\(man/([^)/]+)\\.1\\.scd\\)" "](${suite_man1}/\\1.1.gz)" suite_readme "${suite_readme}")
string(REPLACE "](man/)" "](${suite_man1}/)" suite_readme "${suite_readme}")
string(REPLACE "](LICENSE)" "](@copyright)" suite_readme "${suite_readme}")
string(REPLACE "](CHANGELOG.md)" "](@changelog.gz)" suite_readme "${suite_readme}")
string(REGEX MATCHALL "\\]\\(docs/[^)]+" suite_pictures "${suite_readme}")
list(TRANSFORM suite_pictures REPLACE "\\]\\(" "${CMAKE_SOURCE_DIR}/")
list(REMOVE_DUPLICATES suite_pictures)
string(REPLACE "](docs/" "](@docs/" suite_readme "${suite_readme}")
string(REGEX REPLACE "\\[([^]]*)\\]\\([A-Za-z][^):]*\\)" "\\1" suite_readme "${suite_readme}")
string(REPLACE "](@" "](" suite_readme "${suite_readme}")
file(WRITE ${suite_docs}/README.md "${suite_readme}")
install(FILES ${suite_pictures} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

include(CPack)
