# SPDX-License-Identifier: GPL-3.0-or-later

# The time the package's dates show: SOURCE_DATE_EPOCH where the builder sets it, else the last commit's, else (a
# source archive, not a git checkout) the time its top CMakeLists.txt was packed with. Sets, in the caller's scope,
# MARVOLEN_CHANGELOG_DATE (as a Debian changelog writes it) and MARVOLEN_RELEASE_DATE (YYYY-MM-DD), both in UTC.
#   cmake -DMARVOLEN_SOURCE_DIR=<folder> -P SourceDate.cmake   prints the two, one to a line.
function(marvolen_source_date source_dir)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    else()
        execute_process(COMMAND git -C ${source_dir} log -1 --format=%ct
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
        if(NOT result EQUAL 0 OR epoch STREQUAL "")
            file(TIMESTAMP ${source_dir}/CMakeLists.txt epoch "%s" UTC)
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not \"${epoch}\"")
    endif()
    # string(TIMESTAMP) tells the time SOURCE_DATE_EPOCH holds when it is set; the caller's value is put back.
    set(outer "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP changelog "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(TIMESTAMP day "%Y-%m-%d" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${outer}")
    set(MARVOLEN_CHANGELOG_DATE "${changelog}" PARENT_SCOPE)
    set(MARVOLEN_RELEASE_DATE "${day}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    marvolen_source_date(${MARVOLEN_SOURCE_DIR})
    message("${MARVOLEN_CHANGELOG_DATE}\n${MARVOLEN_RELEASE_DATE}")
endif()
