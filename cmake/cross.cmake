# Building for another machine with Debian's cross compilers, and running what was built there
# under qemu-user: included by the file of each machine (arm64.cmake, s390x.cmake, i686.cmake),
# which sets SINEDD_TRIPLE, SINEDD_QEMU and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${SINEDD_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SINEDD_TRIPLE}-g++)
# The machine's own libraries, as Debian's cross packages install them.
set(SINEDD_SYSROOT /usr/${SINEDD_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${SINEDD_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No binfmt support is needed: what runs the machine's programs is named, with where their
# dynamic loader and libraries are.
set(CMAKE_CROSSCOMPILING_EMULATOR ${SINEDD_QEMU} -L ${SINEDD_SYSROOT})
