# The Windows cross build (see mingw-w64-x86_64.cmake): everything of the
# client that needs no Qt, with its unit tests, which the native build runs
# under Wine (tests/windows). Debian ships no mingw builds of the header-only
# JSON library or of GoogleTest, so both come from their Debian packages'
# sources here.
set(SATZWERK_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(SATZWERK_BUILD_SHELL OFF CACHE BOOL "" FORCE)

# nlohmann/json: its headers alone, without putting the host's /usr/include
# on the cross compiler's path.
set(json_headers ${CMAKE_BINARY_DIR}/host-headers)
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "nlohmann-json3-dev is missing (./scripts/install-deps)")
endif()
file(MAKE_DIRECTORY ${json_headers})
file(CREATE_LINK /usr/include/nlohmann ${json_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${json_headers})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(BUILD_TESTING)
    # libgtest-dev's sources, compiled by the cross compiler (they define GTest::gtest_main).
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

    # Test programs are run later under Wine, not listed at build time:
    # cmake/windows-cross/GoogleTest.cmake records them instead.
    list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows-cross)
endif()
