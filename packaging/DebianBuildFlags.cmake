# SPDX-License-Identifier: GPL-3.0-or-later

# The package's build (MARVOLEN_PACKAGE) is compiled and linked with the flags Debian gives every package
# (dpkg-buildflags: stack protector, fortified libc calls, format checks, read-only relocations bound at start-up,
# debug information for the dbgsym package), as a position-independent executable. dpkg-buildflags reads a packager's
# DEB_BUILD_MAINT_OPTIONS and DEB_*FLAGS_APPEND, so those are honoured as in any Debian build. The Release
# optimisation level stays, coming after these on the command line.
if(MARVOLEN_PACKAGE)
    find_program(MARVOLEN_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT MARVOLEN_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "MARVOLEN_PACKAGE needs dpkg-buildflags (Debian package dpkg-dev)")
    endif()
    # Without a packager's choice, every hardening feature, as the package test's hardening-check expects (bind now
    # is not in dpkg's default set).
    if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
        set(options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
    else()
        set(options "hardening=+all")
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        # Run in the source folder: dpkg-buildflags maps that folder to "." in the debug information.
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${options}"
                    ${MARVOLEN_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${result}")
        endif()
    endforeach()
    set(CMAKE_CXX_FLAGS "${debian_CPPFLAGS} ${debian_CXXFLAGS} ${CMAKE_CXX_FLAGS}")
    foreach(kind EXE SHARED MODULE)
        set(CMAKE_${kind}_LINKER_FLAGS "${debian_LDFLAGS} ${CMAKE_${kind}_LINKER_FLAGS}")
    endforeach()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    message(STATUS "Debian build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS} | ${debian_LDFLAGS}")
    unset(options)
    unset(result)
endif()
