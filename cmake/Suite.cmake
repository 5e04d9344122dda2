# Build habits shared by every program of the suite.
include(GNUInstallDirs)

option(SUITE_WERROR "Treat compiler warnings as errors" OFF)
option(SUITE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The suite's private helpers (the firmware stand-in) and its data (the graphics test's
# textures) have folders of their own. The programs find them relative to themselves, so
# each keeps the same place beside bin/ in the build tree and in every install:
#   SUITE_INSTALL_HELPERSDIR, SUITE_INSTALL_DATADIR   install destinations
#   SUITE_HELPERS_FROM_PROGRAMS, SUITE_DATA_FROM_PROGRAMS   seen from the programs' folder
#   SUITE_DATA_DIR   the data folder of the build tree
set(SUITE_INSTALL_HELPERSDIR ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})
set(SUITE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME})
file(RELATIVE_PATH SUITE_HELPERS_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/${PROJECT_NAME})
file(RELATIVE_PATH SUITE_DATA_FROM_PROGRAMS ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/${PROJECT_NAME})
set(SUITE_DATA_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${SUITE_DATA_FROM_PROGRAMS})
cmake_path(NORMAL_PATH SUITE_DATA_DIR)

add_library(suite_warnings INTERFACE)
target_compile_options(suite_warnings INTERFACE -Wall -Wextra $<$<BOOL:${SUITE_WERROR}>:-Werror>)

# GCC on ARM notes every function whose parameter passing differs from GCC before 7.1;
# the suite is built by one compiler throughout, so the note says nothing here.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(arm|aarch64)")
  add_compile_options(-Wno-psabi)
endif()

# GCC's undefined-behaviour set leaves out float-to-integer casts out of range; they are
# named here so that a cast of a damaged reading stops the test that made it.
if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# suite_library(NAME src...): a program's logic, linked by its main and its tests.
function(suite_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC suite_common PRIVATE suite_warnings)
endfunction()

# What the build installs, for the manual pages, the package and its tests: the global
# properties SUITE_INSTALLED_PROGRAMS (in bin/), SUITE_INSTALLED_HELPERS (private
# helpers) and SUITE_INSTALLED_DATA (data files' names).

# suite_program(TARGET LIBRARY main.cpp): the thin executable of one program.
function(suite_program target library)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${library} suite_warnings)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY SUITE_INSTALLED_PROGRAMS ${target})
endfunction()

# suite_data_files(FILE...): data files a program opens by their bare names (the graphics
# test's textures), for install::dataFile() to find when the current folder lacks them:
# copied into the build tree's data folder and installed into the data folder.
function(suite_data_files)
  foreach(file IN LISTS ARGN)
    cmake_path(GET file FILENAME name)
    configure_file(${file} ${SUITE_DATA_DIR}/${name} COPYONLY)
    set_property(GLOBAL APPEND PROPERTY SUITE_INSTALLED_DATA ${name})
  endforeach()
  install(FILES ${ARGN} DESTINATION ${SUITE_INSTALL_DATADIR})
endfunction()

# One line per program in the top-level build: its folder and, when present, its tests.
macro(suite_add_program folder)
  add_subdirectory(${folder})
  if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/${folder}/CMakeLists.txt)
    add_subdirectory(tests/${folder} ${CMAKE_BINARY_DIR}/tests/${folder})
  endif()
endmacro()
