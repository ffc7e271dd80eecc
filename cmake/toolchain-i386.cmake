# The 32-bit build (x86, the width of the 32-bit 3ds Max hosts and of AC3D):
# the system compilers with -m32, Debian's i386 multiarch libraries, and the
# programs run through qemu-i386, since the kernel here need not run 32-bit
# programs itself.
#   cmake -S . -B build/release32 -G Ninja --toolchain cmake/toolchain-i386.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# 32-bit x86 computes floats on the x87 unit unless told otherwise, which rounds
# differently from the 64-bit build: SSE2 arithmetic keeps printed coordinates
# identical in both widths.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
# Libraries and package files come from /usr/lib/i386-linux-gnu, never from
# the 64-bit folders.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
find_program(ORVEX_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVEX_QEMU_I386};-L;/")
