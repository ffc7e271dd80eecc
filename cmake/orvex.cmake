# Build functions shared by every folder. Executables land in the build root
# (tests, tools, stand-in hosts, benchmarks, fuzz targets), deliverables in
# <build>/plugins under their exact file names (and nothing else there).

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# What a test puts before the path of a program of this build that it starts
# through a shell: the emulator in the 32-bit build, whose programs this kernel
# need not run by itself; empty otherwise.
set(ORVEX_RUN_PREFIX "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " ORVEX_RUN_PREFIX)
  string(APPEND ORVEX_RUN_PREFIX " ")
endif()
set(ORVEX_PLUGIN_DIR "${CMAKE_BINARY_DIR}/plugins")

# The core and models, linked whole: type registrations and modules register
# themselves from static objects, and the linker must not drop them. Any target
# that needs the core links it through this list, so a library is never linked
# both whole and plain into one target (CMake refuses that).
set(ORVEX_ALL_LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvex_models>" "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvex_core>")

# orvex_add_deliverable(<target> OUTPUT_NAME <exact file name>
#                       SOURCES <files...> ENTRY_POINTS <symbols...>
#                       [LIBRARIES <static libraries linked whole...>]
#                       [NO_CORE] [HOST_SYMBOLS])
# A shared object that a host loads and unloads around its calls. Only the named
# entry points are exported (version script); everything else, the C++ library's
# template instances and zlib included, stays local, so the object can leave the
# process on unload. zlib is linked statically: a host process need not have it.
# Sections that nothing reaches from the entry points or the static
# initializers are left out (a deliverable links the models whole, but does not
# carry what only another host's adapter calls); the initializers keep every
# registration that runs at load. NO_CORE leaves out the core and models (the
# 3ds Max export stub). HOST_SYMBOLS allows undefined symbols that the host
# executable provides at load (the AC3D plug-in imports its host functions by
# name); otherwise every symbol must resolve at link time.
# A deliverable made by a test lands in its own build folder, never beside the
# shipped ones in <build>/plugins.
function(orvex_add_deliverable target)
  cmake_parse_arguments(A "NO_CORE;HOST_SYMBOLS" "OUTPUT_NAME" "SOURCES;ENTRY_POINTS;LIBRARIES" ${ARGN})
  if(NOT A_OUTPUT_NAME OR NOT A_ENTRY_POINTS)
    message(FATAL_ERROR "orvex_add_deliverable(${target}): OUTPUT_NAME and ENTRY_POINTS are required")
  endif()
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
    set(shipped OFF)
    set(output_dir "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(shipped ON)
    set(output_dir "${ORVEX_PLUGIN_DIR}")
  endif()
  add_library(${target} SHARED ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${A_OUTPUT_NAME}"
    LIBRARY_OUTPUT_DIRECTORY "${output_dir}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    ORVEX_DELIVERABLE ON)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  list(JOIN A_ENTRY_POINTS ";\n    " symbols)
  file(GENERATE OUTPUT "${script}" CONTENT "{\n  global:\n    ${symbols};\n  local:\n    *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--gc-sections"
                                        "LINKER:--exclude-libs,libz.a")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  if(NOT A_HOST_SYMBOLS AND NOT ORVEX_SANITIZE AND NOT ORVEX_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:-z,defs")
  endif()
  foreach(lib ${A_LIBRARIES})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  if(NOT A_NO_CORE)
    target_link_libraries(${target} PRIVATE ${ORVEX_ALL_LIBS})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(shipped)
    set_property(GLOBAL APPEND PROPERTY ORVEX_DELIVERABLES ${target})
  endif()
endfunction()

# What tests and benchmarks share: the core (unless NO_CORE), the source root as
# include folder, and where the sources, build, test data and plug-ins are.
function(orvex_test_program target no_core)
  if(NOT no_core)
    target_link_libraries(${target} PRIVATE ${ORVEX_ALL_LIBS})
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE ORVEX_TESTDATA_DIR="${ORVEX_TESTDATA_DIR}"
                                               ORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}"
                                               ORVEX_PLUGIN_DIR="${ORVEX_PLUGIN_DIR}")
endfunction()

# orvex_add_gtest(<target> SOURCES <files...> [LIBRARIES <libs...>] [NO_CORE])
# One GoogleTest executable; every test runs in a process of its own (CTest
# discovery), since the log, the current folder and one-time flags are
# process-wide.
function(orvex_add_gtest target)
  cmake_parse_arguments(A "NO_CORE" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBRARIES} GTest::gtest GTest::gtest_main)
  orvex_test_program(${target} "${A_NO_CORE}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()

# orvex_add_benchmark(<target> SOURCES <files...> [LIBRARIES <libs...>] [NO_CORE])
function(orvex_add_benchmark target)
  cmake_parse_arguments(A "NO_CORE" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBRARIES} benchmark::benchmark benchmark::benchmark_main)
  orvex_test_program(${target} "${A_NO_CORE}")
endfunction()

# orvex_add_fuzz_target(<name> SOURCES <files...> [LIBRARIES <libs...>] [NO_CORE])
# <name> must end in "_fuzz"; its seeds are tests/fuzz/seeds/<name>/ and kept crash
# reproducers tests/fuzz/regressions/<name>/. In a fuzz build: the libFuzzer
# executable <name>. In every other build: <name>_replay, which runs every seed and
# reproducer through the same entry point as an ordinary test, so a regression shows
# in the normal and sanitizer builds without clang's fuzzer.
function(orvex_add_fuzz_target name)
  cmake_parse_arguments(A "NO_CORE" "" "SOURCES;LIBRARIES" ${ARGN})
  if(ORVEX_FUZZ)
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(target ${name})
  elseif(ORVEX_TESTS)
    set(target ${name}_replay)
    add_executable(${target} ${A_SOURCES} "${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp")
    add_test(NAME ${name}.replay
             COMMAND ${target} "${CMAKE_SOURCE_DIR}/tests/fuzz/seeds/${name}"
                               "${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/${name}")
  else()
    return()
  endif()
  target_link_libraries(${target} PRIVATE ${A_LIBRARIES})
  orvex_test_program(${target} "${A_NO_CORE}")
endfunction()
