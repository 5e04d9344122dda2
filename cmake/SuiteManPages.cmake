# Manual pages, kept readable in the repository as scdoc sources (man/NAME.1.scd) and built
# with the suite into build/man: NAME.1 to read or test, NAME.1.gz to install. The NAME
# section of a source names the programs it describes ("emberfloat1, emberfloat2 - ...");
# the page is built and installed when one of them is part of this build, under the
# source's name, with links for the others. A program added later needs only its source.
# Include after every program.
find_program(SUITE_SCDOC scdoc REQUIRED)
find_program(SUITE_GZIP gzip REQUIRED)
set(SUITE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${SUITE_MAN_DIR})
add_custom_target(suite_man_pages ALL)

# suite_man_page(SOURCE NAME...): build SOURCE as the page of the first NAME and link the
# other names to it, for the names that are programs of this build.
function(suite_man_page source page_name)
  get_property(programs GLOBAL PROPERTY SUITE_INSTALLED_PROGRAMS)
  set(present)
  foreach(name IN ITEMS ${page_name} ${ARGN})
    if(name IN_LIST programs)
      list(APPEND present ${name})
    endif()
  endforeach()
  if(NOT present)
    return()
  endif()
  set(page ${SUITE_MAN_DIR}/${page_name}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
                     COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && \"$3\" -9nc \"$2\" > \"$2.gz\""
                             ${SUITE_SCDOC} ${source} ${page} ${SUITE_GZIP}
                     DEPENDS ${source}
                     COMMENT "Manual page ${page_name}(1)"
                     VERBATIM)
  add_custom_target(man_${page_name} DEPENDS ${page} ${page}.gz)
  add_dependencies(suite_man_pages man_${page_name})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(other IN LISTS present)
    if(NOT other STREQUAL page_name)
      file(CREATE_LINK ${page_name}.1.gz ${SUITE_MAN_DIR}/${other}.1.gz SYMBOLIC)
      install(FILES ${SUITE_MAN_DIR}/${other}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
endfunction()

file(GLOB suite_man_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1.scd)
set(suite_described)
foreach(source IN LISTS suite_man_sources)
  cmake_path(GET source FILENAME page_name)
  string(REGEX REPLACE "\\.1\\.scd$" "" page_name ${page_name})
  file(STRINGS ${source} name_line REGEX "^[A-Za-z0-9_.+-]+(, [A-Za-z0-9_.+-]+)* - " LIMIT_COUNT 1)
  string(REGEX REPLACE " - .*" "" names "${name_line}")
  string(REPLACE ", " ";" names "${names}")
  if(NOT page_name IN_LIST names)
    message(FATAL_ERROR "${source}: its NAME section does not name ${page_name}")
  endif()
  list(REMOVE_ITEM names ${page_name})
  suite_man_page(${source} ${page_name} ${names})
  list(APPEND suite_described ${page_name} ${names})
endforeach()

get_property(suite_programs GLOBAL PROPERTY SUITE_INSTALLED_PROGRAMS)
foreach(program IN LISTS suite_programs)
  if(NOT program IN_LIST suite_described)
    message(FATAL_ERROR "${program} has no manual page: write man/${program}.1.scd (scdoc)")
  endif()
endforeach()
