# What `cmake --install` puts in place and the Debian package CPack makes of
# it (scripts/package, which builds the target corbelia_icons first): the
# program, its desktop entry, which also makes it the handler of corbelia://
# links, its icon, its manual page and the
# package's own documents. The program needs nothing else of this checkout:
# what it draws with is compiled in or comes from the packages it depends on.
include(GNUInstallDirs)

set(package_data "${CMAKE_CURRENT_LIST_DIR}/package")
set(package_made "${CMAKE_BINARY_DIR}/package-files")

install(TARGETS corbelia RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A run path that CMake rewrites at install is padded in the tree with an
# empty entry, which the loader reads as the current folder: any library
# lying where the tree's program is started would be loaded before the
# system's. So the program carries the module folder as its only run path,
# set here, and loses it once installed, where it finds its modules beside
# itself.
set_target_properties(corbelia PROPERTIES SKIP_BUILD_RPATH ON)
target_link_options(corbelia PRIVATE "LINKER:-rpath,${CORBELIA_MODULE_OUTPUT}")
install(CODE "file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/corbelia\")")
install(FILES "${package_data}/corbelia.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon as the program draws it (--render-icon), at the hicolor sizes.
set(icon_sizes 16 32 128 256 512)
set(icon_files)
foreach(size IN LISTS icon_sizes)
    list(APPEND icon_files "${package_made}/icons/icon_${size}x${size}.png")
    install(FILES "${package_made}/icons/icon_${size}x${size}.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME corbelia.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:corbelia> --render-icon
            "${package_made}/icons"
    DEPENDS corbelia VERBATIM)
add_custom_target(corbelia_icons DEPENDS ${icon_files})

# Debian keeps manual pages and changelogs compressed, without the time of
# the compression, so that the same sources make the same package.
function(corbelia_gzipped source made)
    execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${made}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
endfunction()
set(CORBELIA_VERSION ${PROJECT_VERSION})
configure_file("${package_data}/corbelia.1" "${package_made}/corbelia.1" @ONLY)
corbelia_gzipped("${package_made}/corbelia.1" "${package_made}/corbelia.1.gz")
# The package is the project's own (no Debian revision), so its changelog is
# changelog.gz; its one entry names the version it holds, dated as the
# project's version was set, not as it was built.
file(WRITE "${package_made}/changelog"
     "${CORBELIA_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Corbelia ${PROJECT_VERSION}.\n\n"
     " -- ${CORBELIA_PACKAGE_MAINTAINER}  Thu, 01 Oct 2026 12:00:00 +0000\n")
corbelia_gzipped("${package_made}/changelog" "${package_made}/changelog.gz")
install(FILES "${package_made}/corbelia.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${package_data}/copyright" "${package_made}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CORBELIA_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${CORBELIA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CORBELIA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library of folders, files, pages and sketches on canvases")
# The summary is the synopsis; this is the text below it.
set(CPACK_PACKAGE_DESCRIPTION "Corbelia gathers a person's work into one library folder. Its real folders
and files appear as cards on zoomable canvases, beside rich-text pages kept
in the library's database, saved websites and sketches, with viewers for
documents, pictures and media, a command palette and an AI coworker.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CORBELIA_PACKAGE_ARCH})
set(CPACK_DEBIAN_FILE_NAME "${CORBELIA_PACKAGE_FILE}")
# The libraries the program links, as dpkg-shlibdeps finds them, and what
# it loads or starts by name: Qt's plugins for the display, pictures and
# media, the web engine's own process, the faces it draws its text in, the
# dictionary it checks spelling with and the English model it reads the text
# in pictures with (the recogniser's library comes without one).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6svg6, qt6-image-formats-plugins, libqt6multimedia6, libqt6webenginecore6-bin, fonts-inter, fonts-jetbrains-mono, fonts-noto-color-emoji, fonts-linuxlibertine, fonts-material-design-icons-iconfont, hunspell-en-us | hunspell-dictionary, tesseract-ocr-eng, xdg-utils")
# Documents of the Office formats are shown through LibreOffice when it is
# there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui, libreoffice-calc-nogui, libreoffice-impress-nogui")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
include(CPack)
