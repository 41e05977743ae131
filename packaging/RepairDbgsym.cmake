# SPDX-License-Identifier: GPL-3.0-or-later

# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS). The debug symbols package of CMake 3.25's
# Debian generator lists its file in DEBIAN/md5sums by the absolute path of CPack's staging folder, where dpkg and
# lintian expect a path inside the package, and has no /usr/share/doc entry. It is rebuilt here as debhelper makes
# one: the md5sums as paths in the package, and its documentation folder a link to the program's, whose changelog
# and copyright hold for it too (it depends on that exact version).
find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(file IN LISTS CPACK_PACKAGE_FILES)
    if(NOT file MATCHES "-dbgsym_[^/]*\\.ddeb$")
        continue()
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    set(tree ${folder}/dbgsym-tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${dpkg_deb} --raw-extract ${file} ${tree} COMMAND_ERROR_IS_FATAL ANY)

    file(GLOB_RECURSE contents LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
    list(SORT contents)
    set(md5sums "")
    foreach(path IN LISTS contents)
        file(MD5 ${tree}/${path} sum)
        string(APPEND md5sums "${sum}  ${path}\n")
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")

    execute_process(COMMAND ${dpkg_deb} --field ${file} Package
        OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "-dbgsym$" "" program ${package})
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${program} ${tree}/usr/share/doc/${package} SYMBOLIC)

    file(REMOVE ${file})
    execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zxz --build ${tree} ${file}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
