# android_header_check.cmake - compiles the product with the android backend
# against the liblog and libcutils headers that Debian packages.  Compile
# only: the host's libcutils has no property service to link against, so the
# check proves that the backend matches the real platform declarations.
set(PRIVLOG_ANDROID_HEADERS /usr/include/android CACHE PATH
  "folder holding android/log.h and cutils/properties.h")
foreach(header android/log.h cutils/properties.h)
  if(NOT EXISTS ${PRIVLOG_ANDROID_HEADERS}/${header})
    message(FATAL_ERROR "${PRIVLOG_ANDROID_HEADERS}/${header} is missing "
      "(Debian: apt-get install android-liblog-dev android-libcutils-dev)")
  endif()
endforeach()

add_library(privlog_android_check OBJECT
  ${PRIVLOG_SOURCES} src/entry/main.cpp src/platform/android.cpp)
target_include_directories(privlog_android_check PRIVATE
  ${CMAKE_SOURCE_DIR}/src
  ${PRIVLOG_ANDROID_HEADERS}
  ${CMAKE_SOURCE_DIR}/cmake/bionic)
target_compile_options(privlog_android_check PRIVATE ${PRIVLOG_WARNINGS} -fno-exceptions)

# The unit tests, which the platform build compiles with the same compiler
# family and warnings (only compiled here as well).
find_package(GTest REQUIRED)
file(GLOB PRIVLOG_UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_library(privlog_android_unit_check OBJECT ${PRIVLOG_UNIT_TEST_SOURCES})
target_include_directories(privlog_android_unit_check PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(privlog_android_unit_check PRIVATE GTest::gtest)
target_compile_options(privlog_android_unit_check PRIVATE -Wall -Wextra -Werror -fno-exceptions)
