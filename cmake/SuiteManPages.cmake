# Manual pages, kept readable in the repository as scdoc sources (man/NAME.1.scd) and built
# with the suite into build/man: NAME.1 to read or test, NAME.1.gz to install. A page is
# built and installed only when its program is part of this build.
find_program(SUITE_SCDOC scdoc REQUIRED)
find_program(SUITE_GZIP gzip REQUIRED)
set(SUITE_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${SUITE_MAN_DIR})
add_custom_target(suite_man_pages ALL)
# The pages this build has, for the tests.
set(SUITE_MAN_PAGES "" CACHE INTERNAL "")

# suite_man_page(PROGRAM [ALSO PROGRAM...]): the page of one program target, under its
# name; the programs after ALSO are described on the same page and get links to it.
function(suite_man_page program)
  cmake_parse_arguments(arg "" "" "ALSO" ${ARGN})
  if(NOT TARGET ${program})
    return()
  endif()
  set(source ${CMAKE_SOURCE_DIR}/man/${program}.1.scd)
  set(page ${SUITE_MAN_DIR}/${program}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
                     COMMAND sh -c "\"$0\" < \"$1\" > \"$2\" && \"$3\" -9nc \"$2\" > \"$2.gz\""
                             ${SUITE_SCDOC} ${source} ${page} ${SUITE_GZIP}
                     DEPENDS ${source}
                     COMMENT "Manual page ${program}(1)"
                     VERBATIM)
  add_custom_target(man_${program} DEPENDS ${page} ${page}.gz)
  add_dependencies(suite_man_pages man_${program})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  foreach(other IN LISTS arg_ALSO)
    if(TARGET ${other})
      file(CREATE_LINK ${program}.1.gz ${SUITE_MAN_DIR}/${other}.1.gz SYMBOLIC)
      install(FILES ${SUITE_MAN_DIR}/${other}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  set(SUITE_MAN_PAGES ${SUITE_MAN_PAGES} ${page} CACHE INTERNAL "")
endfunction()

# Include after every program: one line per page.
suite_man_page(Thermwatch)
suite_man_page(emberfloat1 ALSO emberfloat2)
suite_man_page(intstress)
suite_man_page(livloops)
suite_man_page(storestress)
suite_man_page(Vistamark)
suite_man_page(boardsuite)
