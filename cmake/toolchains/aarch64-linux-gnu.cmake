# 64-bit ARM Linux with Debian's cross compilers (g++-aarch64-linux-gnu); programs and tests run
# under qemu-user (qemu-aarch64), which finds the target's libraries in Debian's cross folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
