# Raspberry Pi class target: ARMv7 Cortex-A7, NEON with VFPv4, hard float.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SUITE_DEBIAN_ARCH armhf)
set(SUITE_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${SUITE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SUITE_TRIPLE}-g++)
set(SUITE_TARGET_FLAGS "-mcpu=cortex-a7 -mfpu=neon-vfpv4 -mfloat-abi=hard")
# 64-bit file offsets and time on the 32-bit target: large data files and dates past 2038.
set(CMAKE_C_FLAGS_INIT "${SUITE_TARGET_FLAGS} -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "${SUITE_TARGET_FLAGS} -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
include(${CMAKE_CURRENT_LIST_DIR}/sysroot.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Mesa's reference renderer: llvmpipe's code for 32-bit ARM lights the scene far darker
# under qemu-arm than on any other machine.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;cortex-a7;-L;${SUITE_SYSROOT};-E;GALLIUM_DRIVER=softpipe)
