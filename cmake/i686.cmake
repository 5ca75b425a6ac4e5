# make ARCH=i686: 32-bit x86, whose x87 is the native extended type, without a 128-bit integer.
set(SINEDD_TRIPLE i686-linux-gnu)
set(SINEDD_QEMU qemu-i386)
set(SINEDD_ARCH i686)
set(SINEDD_DEBIAN_ARCH i386)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
