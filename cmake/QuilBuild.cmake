# Shared build rules: dependencies, warnings, sanitizers, tests, benchmarks.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
if(QUIL_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Test)
pkg_check_modules(GST REQUIRED IMPORTED_TARGET
  gstreamer-1.0>=1.22 gstreamer-base-1.0 gstreamer-video-1.0 gstreamer-app-1.0 gstreamer-audio-1.0)
# The stock GStreamer plugins the tests use, and no others, are what the
# tests see (GST_PLUGIN_SYSTEM_PATH_1_0, in quil_test): a folder of links to
# them. What else the machine has installed stays out of the results: a
# decoder of higher rank that decodebin would pick, a device provider that
# finds the machine's cameras, or a plugin whose libraries leak into the
# process that scans it, as the sanitizer build's tests scan in-process.
pkg_get_variable(QUIL_GST_STOCK_PLUGIN_DIR gstreamer-1.0 pluginsdir)
set(QUIL_TEST_GST_SYSTEM_DIR ${CMAKE_BINARY_DIR}/gst-test-system-plugins)
set(links)
foreach(plugin coreelements app audioconvert audioresample audiotestsrc avi jpeg playback typefindfunctions
               videoconvertscale videotestsrc ximagesink)
  set(library ${QUIL_GST_STOCK_PLUGIN_DIR}/libgst${plugin}${CMAKE_SHARED_LIBRARY_SUFFIX})
  set(link ${QUIL_TEST_GST_SYSTEM_DIR}/libgst${plugin}${CMAKE_SHARED_LIBRARY_SUFFIX})
  if(EXISTS ${library})
    # Replaced in place: tests running while cmake configures keep seeing it.
    file(MAKE_DIRECTORY ${QUIL_TEST_GST_SYSTEM_DIR})
    file(CREATE_LINK ${library} ${link} SYMBOLIC)
    list(APPEND links ${link})
  else()
    message(WARNING "GStreamer plugin ${plugin} (${library}) is not installed; the tests that use it fail")
  endif()
endforeach()
file(GLOB stale ${QUIL_TEST_GST_SYSTEM_DIR}/*)
if(links)
  list(REMOVE_ITEM stale ${links})
endif()
if(stale)
  file(REMOVE ${stale})
endif()
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(CDIO REQUIRED IMPORTED_TARGET libcdio)
pkg_check_modules(MAGICKXX REQUIRED IMPORTED_TARGET Magick++)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst x11)
pkg_check_modules(XCBSHM REQUIRED IMPORTED_TARGET xcb xcb-shm xcb-render)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg libjpeg)
pkg_check_modules(LIBYUV IMPORTED_TARGET libyuv)
if(NOT LIBYUV_FOUND)
  find_library(LIBYUV_LIBRARY yuv)
  if(LIBYUV_LIBRARY)
    add_library(PkgConfig::LIBYUV UNKNOWN IMPORTED)
    set_target_properties(PkgConfig::LIBYUV PROPERTIES IMPORTED_LOCATION ${LIBYUV_LIBRARY})
  endif()
endif()

if(QUIL_FUZZ)
  # Everything the fuzz targets link is instrumented for coverage.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QUIL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Project code builds warning-free at every build type. The project's own
# test and CI builds (tools/test.sh) hold it to that with QUIL_WERROR; anyone
# else building it, with another compiler's new warnings, is not stopped.
function(quil_warnings target)
  # GCC 12 reports false -Wrestrict positives inside std::string at -O3.
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${QUIL_WERROR}>:-Werror>
    -Wno-missing-field-initializers $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# quil_library(name [SHARED] SOURCES ... LIBS ...)
function(quil_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  quil_warnings(${name})
endfunction()

# quil_test(name SOURCES ... LIBS ... [ENV VAR=value ...] [TIMEOUT s])
# One GoogleTest program; its cases are listed when ctest runs. Every test
# gets the offscreen Qt platform and the build's program folder.
function(quil_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} quil_testing GTest::gmock GTest::gtest_main Threads::Threads)
  quil_warnings(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # One GStreamer plugin registry per build folder; the sanitizer build scans
  # plugins inside the test process, as the stock scanner helper cannot load
  # an instrumented plugin and would blacklist the project's plugin.
  set(gst_env GST_REGISTRY=${CMAKE_BINARY_DIR}/gst-registry.bin GST_PLUGIN_SYSTEM_PATH_1_0=${QUIL_TEST_GST_SYSTEM_DIR})
  if(QUIL_SANITIZE)
    list(APPEND gst_env GST_REGISTRY_FORK=no)
  endif()
  # The environment travels as a launcher (cmake -E env) in front of the
  # test program: a list in the ENVIRONMENT property does not survive test
  # discovery, which would keep only its first variable.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen QUIL_BIN_DIR=${CMAKE_BINARY_DIR}/bin
    GST_PLUGIN_PATH=${QUIL_GST_PLUGIN_DIR} QUIL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp ${gst_env} ${A_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${A_TIMEOUT})
endfunction()

# quil_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program,
# run by tools/bench.sh, not by ctest.
function(quil_benchmark name)
  if(NOT QUIL_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  quil_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY QUIL_BENCHMARK_TARGETS ${name})
endfunction()

# quil_fuzzer(name SOURCES ... LIBS ...): a libFuzzer target (clang builds
# with QUIL_FUZZ=ON); tools/fuzz.sh runs each for a short while.
function(quil_fuzzer name)
  if(NOT QUIL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUIL_FUZZ_TARGETS ${name})
endfunction()

# Lists the benchmark and fuzz programs for tools/bench.sh and tools/fuzz.sh.
function(quil_write_target_lists)
  get_property(benches GLOBAL PROPERTY QUIL_BENCHMARK_TARGETS)
  get_property(fuzzers GLOBAL PROPERTY QUIL_FUZZ_TARGETS)
  string(REPLACE ";" "\n" benches "${benches}")
  string(REPLACE ";" "\n" fuzzers "${fuzzers}")
  file(WRITE ${CMAKE_BINARY_DIR}/benchmarks.txt "${benches}\n")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${fuzzers}\n")
endfunction()
