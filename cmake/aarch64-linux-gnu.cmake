# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (crossbuild-essential-arm64) against the arm64 libraries that multiarch puts
# beside the native ones; its programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers are shared by both architectures in /usr/include; the libraries
# are the arm64 ones of /usr/lib/aarch64-linux-gnu, which the compiler
# searches before the native ones, and find_library is kept to them.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu)

# The loader of the multiarch C library the programs load, not the cross
# sysroot's older one, which that library does not work with.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
