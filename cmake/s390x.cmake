# make ARCH=s390x: IBM Z, 64-bit and big-endian, no x87.
set(SINEDD_TRIPLE s390x-linux-gnu)
set(SINEDD_QEMU qemu-s390x)
set(SINEDD_ARCH s390x)
set(SINEDD_DEBIAN_ARCH s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
