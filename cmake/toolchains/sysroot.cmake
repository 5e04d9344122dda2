# Included by a cross toolchain file that has set SUITE_TRIPLE and SUITE_DEBIAN_ARCH: the
# target's graphics libraries and everything they run on, Debian's own packages for the
# target unpacked into build/sysroots/<architecture> (scripts/make-sysroot.sh, which leaves a
# complete one alone), never installed into this system. Its libraries are found and linked
# from there, and qemu runs the target's programs in it.
get_filename_component(SUITE_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../../build/sysroots/${SUITE_DEBIAN_ARCH} ABSOLUTE)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../../scripts/make-sysroot.sh ${SUITE_DEBIAN_ARCH} ${SUITE_SYSROOT}
                RESULT_VARIABLE suite_sysroot_failed)
if(suite_sysroot_failed)
  message(FATAL_ERROR "no ${SUITE_DEBIAN_ARCH} root with the target's graphics libraries in ${SUITE_SYSROOT}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${SUITE_TRIPLE} ${SUITE_SYSROOT})
# What the graphics libraries need in turn is found there too when the programs are linked.
set(suite_sysroot_link "-Wl,-rpath-link,${SUITE_SYSROOT}/usr/lib/${SUITE_TRIPLE}:${SUITE_SYSROOT}/lib/${SUITE_TRIPLE}")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${suite_sysroot_link})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${suite_sysroot_link})
