# make ARCH=arm64: 64-bit ARM (aarch64), little-endian, no x87.
set(SINEDD_TRIPLE aarch64-linux-gnu)
set(SINEDD_QEMU qemu-aarch64)
set(SINEDD_ARCH arm64)
set(SINEDD_DEBIAN_ARCH arm64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
