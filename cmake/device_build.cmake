# device_build.cmake - privlog built as the device builds it: the android
# backend against the liblog, libcutils and libc++ headers that Debian
# packages, -Oz and full LTO without unwind tables and with unused sections dropped,
# stripped, linked to liblog and libcutils and to no C++ runtime library
# (the device build takes libc++ statically, header-only parts only, where
# a throw without exceptions is an abort), so any use of operator new or
# of the runtime fails the link.  bin/privlog_device is what
# scripts/check-device-binary measures.
set(PRIVLOG_ANDROID_HEADERS /usr/include/android CACHE PATH
  "folder holding android/log.h and cutils/properties.h")
foreach(header android/log.h cutils/properties.h)
  if(NOT EXISTS ${PRIVLOG_ANDROID_HEADERS}/${header})
    message(FATAL_ERROR "${PRIVLOG_ANDROID_HEADERS}/${header} is missing "
      "(Debian: apt-get install android-liblog-dev android-libcutils-dev)")
  endif()
endforeach()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the device build uses clang, as the platform does")
endif()
set(PRIVLOG_ANDROID_INCLUDES ${PRIVLOG_ANDROID_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/bionic)

# Link stubs with the device's library names, compiled against the same
# headers so their signatures are the platform's.  Debian's libcutils has
# no property service, and Debian's libraries exist only for the build
# machine's own CPU; where Debian's liblog fits, it is linked instead.
add_library(privlog_cutils_stub SHARED ${CMAKE_SOURCE_DIR}/cmake/link_stubs/cutils_stub.cpp)
add_library(privlog_log_stub SHARED ${CMAKE_SOURCE_DIR}/cmake/link_stubs/log_stub.cpp)
set_target_properties(privlog_cutils_stub PROPERTIES OUTPUT_NAME cutils)
set_target_properties(privlog_log_stub PROPERTIES OUTPUT_NAME log)
foreach(stub privlog_cutils_stub privlog_log_stub)
  target_include_directories(${stub} PRIVATE ${PRIVLOG_ANDROID_INCLUDES})
  target_compile_options(${stub} PRIVATE ${PRIVLOG_WARNINGS} -fno-exceptions)
  target_link_options(${stub} PRIVATE -nostdlib++)
endforeach()
set(PRIVLOG_LIBLOG privlog_log_stub)
if(NOT CMAKE_CROSSCOMPILING)
  find_library(PRIVLOG_DEBIAN_LIBLOG log PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android
    NO_DEFAULT_PATH)
  if(PRIVLOG_DEBIAN_LIBLOG)
    set(PRIVLOG_LIBLOG ${PRIVLOG_DEBIAN_LIBLOG})
  endif()
endif()

add_executable(privlog_device ${PRIVLOG_SOURCES} src/entry/main.cpp src/platform/android.cpp)
target_include_directories(privlog_device PRIVATE ${CMAKE_SOURCE_DIR}/src ${PRIVLOG_ANDROID_INCLUDES})
# What the platform's build adds to every device binary by default, and
# Debian's clang does not: stack canaries, checked libc calls, and the
# relocations made read-only at start.  Without them the size measured
# here would be less than a phone's.
set(PRIVLOG_PLATFORM_HARDENING -fstack-protector-strong -D_FORTIFY_SOURCE=2)
set(PRIVLOG_PLATFORM_LINK_HARDENING -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack -Wl,--build-id=md5)
# No unwind tables: nothing unwinds (no exceptions), and they were a fifth
# of the binary.  libc++'s headers, as the device's libc++_static: the
# build machine's libstdc++ unrolls its algorithms, which the device's
# build does not.  -Oz, full LTO, merged constant arrays and no compiler
# name kept, as Android.bp asks for them.
target_compile_options(privlog_device PRIVATE ${PRIVLOG_WARNINGS}
  -Oz -flto -fmerge-all-constants -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-ident -stdlib=libc++
  ${PRIVLOG_PLATFORM_HARDENING})
# lld as on the device, with its 4 KB pages (the GNU linker's aarch64
# default of 64 KB pads every segment), the link flags of Android.bp, and
# relative relocations packed as the platform build packs them by default
# (-Oz again: with LTO the code is generated at the link; the outliner,
# which -Oz runs on aarch64, runs once more over what its first pass
# left, as Android.bp asks too).
target_link_options(privlog_device PRIVATE -Oz -flto -nostdlib++ -fuse-ld=lld -s
  -Wl,--gc-sections -Wl,--as-needed -Wl,-z,max-page-size=4096 -Wl,-mllvm,-machine-outliner-reruns=1
  -Wl,--hash-style=gnu -Wl,--icf=safe -Wl,--no-eh-frame-hdr -Wl,--pack-dyn-relocs=android+relr
  -Wl,--use-android-relr-tags ${PRIVLOG_PLATFORM_LINK_HARDENING})
target_link_libraries(privlog_device PRIVATE ${PRIVLOG_LIBLOG} privlog_cutils_stub)
# No run path: the device finds its libraries in its own system folders,
# and a build machine's folder searched first is no place for a device
# binary to load from (nor should its size depend on the checkout's path).
set_target_properties(privlog_device PROPERTIES SKIP_BUILD_RPATH ON)

# The unit tests, which the platform build compiles with the same compiler
# family and warnings (only compiled here, for the build machine's CPU).
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  file(GLOB PRIVLOG_UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
  add_library(privlog_android_unit_check OBJECT ${PRIVLOG_UNIT_TEST_SOURCES})
  target_include_directories(privlog_android_unit_check PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(privlog_android_unit_check PRIVATE GTest::gtest)
  target_compile_options(privlog_android_unit_check PRIVATE -Wall -Wextra -Werror -fno-exceptions)
endif()
