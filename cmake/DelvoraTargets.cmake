# Shared compile settings and helpers for every target of the tree.

add_library(delvora_options INTERFACE)
target_compile_features(delvora_options INTERFACE cxx_std_20)
target_compile_options(delvora_options INTERFACE -Wall -Wextra -Wpedantic)
if(DELVORA_WERROR)
    target_compile_options(delvora_options INTERFACE -Werror)
    # g++ 12 reports -Wrestrict falsely inside std::string assignments at -O3 (its bug 105329):
    # keep the warning, but let it not fail optimised builds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(delvora_options INTERFACE -Wno-error=restrict)
    endif()
endif()
if(DELVORA_SANITIZE STREQUAL "address")
    target_compile_options(delvora_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(delvora_options INTERFACE -fsanitize=address,undefined)
elseif(DELVORA_SANITIZE STREQUAL "thread")
    target_compile_options(delvora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(delvora_options INTERFACE -fsanitize=thread)
elseif(NOT DELVORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "DELVORA_SANITIZE must be '', 'address' or 'thread'")
endif()

# A fuzzing build instruments every target for libFuzzer's coverage feedback; the fuzz programs
# themselves link the fuzzer's main (fuzz/CMakeLists.txt).
if(DELVORA_BUILD_FUZZ)
    target_compile_options(delvora_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# delvora_library(NAME SOURCES ... [LIBS ...])
# A static library rooted at src/, so headers are included as "platform/text/Format.h".
function(delvora_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC delvora_options ${ARG_LIBS})
endfunction()

# delvora_add_test(NAME LABEL unit|net|e2e|ui SOURCES ... [LIBS ...])
# One GoogleTest executable; its cases are registered with CTest under the label, and the
# executable joins the build target tests-<label> so sanitizer builds compile only what they run.
include(GoogleTest)
find_package(GTest REQUIRED)
function(delvora_add_test name)
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE delvora_options ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        DELVORA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        DELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(environment "")
    if(DELVORA_SANITIZE STREQUAL "thread")
        set(environment ENVIRONMENT
            "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
    endif()
    gtest_discover_tests(${name}
        PROPERTIES LABELS ${ARG_LABEL} ${environment}
        DISCOVERY_TIMEOUT 60)
    set_property(GLOBAL APPEND PROPERTY DELVORA_TESTS_${ARG_LABEL} ${name})
endfunction()

# Called once at the end of the top-level list: one build target per test label.
function(delvora_finish_test_groups)
    foreach(label unit net e2e ui)
        get_property(targets GLOBAL PROPERTY DELVORA_TESTS_${label})
        add_custom_target(tests-${label})
        if(targets)
            add_dependencies(tests-${label} ${targets})
        endif()
    endforeach()
endfunction()
