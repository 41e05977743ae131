# SPDX-License-Identifier: GPL-3.0-or-later

# Preprocesses `#include "<header>"` with the include directories of each layer's library (read from INCLUDES) and
# checks the answer against the layers: a header of the library's own layer or of a layer it links is found, a
# header of a layer above it is not. Fails with every wrong answer listed.
#   cmake -DCOMPILER=c++ -DINCLUDES=includes.cmake -DPROBES=folder -P check-layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${INCLUDES})

# One header of each layer, as the code includes it.
set(common common/Texts.h)
set(store store/LocalStore.h)
set(import import/AreaImport.h)
set(view view/PageRules.h)
set(widgets view/widgets/RecordGrid.h)
set(platform platform/GlobalKey.h)
set(app app/MainWindow.h)

# library | the layers it sees | the layers above it, which it must not see
set(cases
    "marvolen_common|common|store,import,view,widgets,platform,app"
    "marvolen_store|common,store|import,view,widgets,platform,app"
    "marvolen_import|common,store,import|view,widgets,platform,app"
    "marvolen_areaserver|common,store,import|view,widgets,platform,app"
    "marvolen_view|common,store,import,view|widgets,platform,app"
    "marvolen_widgets|common,store,import,view,widgets|app"
    "marvolen_platform|common,platform|app"
    "marvolen_app|common,store,import,view,widgets,platform,app|")

file(MAKE_DIRECTORY ${PROBES})
set(wrong)
set(count 0)
foreach(case ${cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 library)
    list(GET fields 1 seen)
    list(GET fields 2 hidden)
    string(REPLACE "," ";" seen "${seen}")
    string(REPLACE "," ";" hidden "${hidden}")
    set(flags)
    foreach(folder ${${library}})
        # The compiler's own folders stay where it puts them: given with -I, they come first and hide its C++ ones.
        if(NOT folder IN_LIST IMPLICIT)
            list(APPEND flags -I${folder})
        endif()
    endforeach()
    if(NOT flags)
        message(FATAL_ERROR "${library}: no include directories in ${INCLUDES}")
    endif()
    foreach(expected found missing)
        if(expected STREQUAL "found")
            set(layers ${seen})
        else()
            set(layers ${hidden})
        endif()
        foreach(layer ${layers})
            set(header ${${layer}})
            # The compiler must say that this header is not found, not one that it includes.
            string(REPLACE "." "\\." pattern "${header}")
            set(probe ${PROBES}/${library}-${layer}.cpp)
            file(WRITE ${probe} "#include \"${header}\"\n")
            execute_process(COMMAND ${COMPILER} -std=c++20 -E -o ${PROBES}/${library}-${layer}.i ${flags} ${probe}
                RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
            math(EXPR count "${count} + 1")
            if(expected STREQUAL "found" AND NOT status EQUAL 0)
                list(APPEND wrong "${library} does not find ${header}:\n${errors}")
            elseif(expected STREQUAL "missing" AND status EQUAL 0)
                list(APPEND wrong "${library} finds ${header}, a layer above it")
            elseif(expected STREQUAL "missing" AND NOT errors MATCHES "error: (${pattern}: No such file|'${pattern}' file not found)")
                list(APPEND wrong "${library} fails on ${header} for another reason:\n${errors}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(wrong)
    list(JOIN wrong "\n" report)
    message(FATAL_ERROR "${report}")
endif()
message(STATUS "${count} includes answered as the layers say")
