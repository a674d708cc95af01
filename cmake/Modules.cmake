# The program's own modules (src/platform/Modules.h): each links one heavy
# library that a feature needs only once it is used, and is loaded then, so
# that starting the program does not bind it. They are built into one folder
# of the tree, which every program and shared object of the tree finds on its
# build run path; installed, they go to a folder of the library folder that
# the program finds beside itself (the run path goes at install).
include(GNUInstallDirs)
set(CORBELIA_MODULE_OUTPUT "${CMAKE_BINARY_DIR}/modules")
# A folder below the package's own: shared objects right under a library
# folder make the package run ldconfig, which private modules never need.
set(CORBELIA_MODULE_DESTINATION "${CMAKE_INSTALL_LIBDIR}/corbelia/modules")
file(RELATIVE_PATH CORBELIA_MODULE_FOLDER "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${CORBELIA_MODULE_DESTINATION}")
list(APPEND CMAKE_BUILD_RPATH "${CORBELIA_MODULE_OUTPUT}")

# corbelia_add_module(NAME USER target SOURCES ... LINK ...): the module
# libNAME.so, built whenever `target`, which loads it, is.
function(corbelia_add_module name)
    cmake_parse_arguments(PARSE_ARGV 1 module "" "USER" "SOURCES;LINK")
    add_library(${name} MODULE ${module_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${module_LINK})
    # A module calls only its library, yet Debian asks every shared object
    # to name the C library it runs on.
    target_link_options(${name} PRIVATE -Wl,--no-as-needed)
    # Every symbol it uses comes from what it links: one that came to need a
    # symbol of the program would link and then fail to load, and its
    # feature would count as missing in the shipped program. Clang leaves
    # its sanitizers' runtime to the program that loads a shared object, so
    # a tree of its with them (the fuzz tree) links its modules unchecked.
    if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (CORBELIA_FUZZ OR CORBELIA_SANITIZE OR CORBELIA_TSAN)))
        target_link_options(${name} PRIVATE -Wl,-z,defs)
    endif()
    # It finds its library on the system's path and needs no run path.
    set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON LIBRARY_OUTPUT_DIRECTORY "${CORBELIA_MODULE_OUTPUT}"
                                             CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden)
    add_dependencies(${module_USER} ${name})
    if(NOT CORBELIA_SHARED_LIBRARIES)
        install(TARGETS ${name} LIBRARY DESTINATION "${CORBELIA_MODULE_DESTINATION}")
    endif()
endfunction()
