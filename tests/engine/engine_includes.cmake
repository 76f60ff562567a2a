# Fails when a file of the engine includes anything but the engine's own
# headers, the storage library's, the C++ standard library and the POSIX
# headers of file access: the engine computes and never prints, so no
# console, graphics, terminal, window, PNG, chafa or SDL header may come in.
# With -DOWN=storage it checks the storage library beneath the engine, which
# includes only its own headers.
#
#   cmake -DENGINE_DIR=src/engine -P engine_includes.cmake
#   cmake -DENGINE_DIR=src/storage -DOWN=storage -P engine_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(own_headers "^(engine|storage)/[a-z_0-9]+\\.hpp$")
if(OWN STREQUAL "storage")
    set(own_headers "^storage/[a-z_0-9]+\\.hpp$")
endif()
set(posix_headers dirent.h fcntl.h fpu_control.h unistd.h sys/file.h sys/stat.h sys/types.h)
file(GLOB engine_files ${ENGINE_DIR}/*.hpp ${ENGINE_DIR}/*.cpp)
if(NOT engine_files)
    message(FATAL_ERROR "no engine files in ${ENGINE_DIR}")
endif()
set(problems "")
foreach(file IN LISTS engine_files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            if(NOT CMAKE_MATCH_1 MATCHES "${own_headers}")
                string(APPEND problems "\n  ${file}: ${line}")
            endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            set(header ${CMAKE_MATCH_1})
            # The standard library's headers have no extension; the C ones
            # it keeps under <cname>.
            if(NOT header MATCHES "^[a-z_]+$" AND NOT header IN_LIST posix_headers)
                string(APPEND problems "\n  ${file}: ${line}")
            endif()
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "${ENGINE_DIR} includes what it may not:${problems}")
endif()
list(LENGTH engine_files count)
message(STATUS "the ${count} files of ${ENGINE_DIR} include only what they may")
