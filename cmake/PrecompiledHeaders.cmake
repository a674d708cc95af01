# Precompiled headers: the standard, Qt and test headers most sources include
# are parsed once per tree instead of once per source. Each target reuses the
# header of a host, an empty object library compiled with the same flags as
# it: one for the test programs, which also take gtest, and one for the rest.
# GCC takes a precompiled header only where every macro defined when it was
# made is defined alike, and no macro its headers test has been defined
# since. So the hosts define only what every target defines (the tree's own
# definitions, gtest's for the tests) and take Qt's include folders without
# Qt's module macros (QT_GUI_LIB and the like, which differ between targets
# and which only QtTest's headers test; QtTest is left out). Every target is
# built with -pthread (the tree's options), since the C library's headers
# test the _REENTRANT it defines and GLib's users get it anyway. Every target
# that links Qt is compiled position-independent, as Qt asks, so one host
# serves shared objects, static libraries and programs alike; a target that
# links no Qt parses its own few headers. The test tree's -Werror turns
# -Winvalid-pch into an error, so a target whose flags stop matching its host
# fails to build instead of silently parsing everything again.
#
# QGuiApplication and QApplication are left out too: each redefines qApp as
# a cast to its own class, so a library of the Gui layer would cast to
# QApplication (and need its type information, which it does not link) and
# a program with a QCoreApplication would cast to the wrong class.
#
# A source must still include what it uses: the headers below are only
# parsed in advance, and a tree built with CORBELIA_PRECOMPILED_HEADERS=OFF
# shows what one forgot.

set(corbelia_pch_std
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <limits> <map>
    <memory> <mutex> <optional> <set> <string> <thread> <utility> <variant> <vector>)
set(corbelia_pch_qt
    <QBuffer> <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QLocale> <QMimeData> <QMutex> <QObject> <QPointF> <QPointer>
    <QProcess> <QRectF> <QRegularExpression> <QSet> <QSizeF> <QStandardPaths> <QString> <QStringList> <QTemporaryDir>
    <QTextBoundaryFinder> <QThread> <QThreadPool> <QTimer> <QUrl> <QUuid> <QVariant> <QVariantAnimation>
    <QAbstractTextDocumentLayout> <QClipboard> <QColor> <QFont> <QFontMetricsF> <QImage>
    <QImageReader> <QKeyEvent> <QMouseEvent> <QPainter> <QPainterPath> <QPixmap> <QTextBlock> <QTextCursor>
    <QTextDocument> <QTextLayout> <QWindow>
    <QAbstractButton> <QGraphicsOpacityEffect> <QHBoxLayout> <QLabel> <QLineEdit> <QPlainTextEdit>
    <QScrollArea> <QScrollBar> <QTextEdit> <QVBoxLayout> <QWidget>)
set(corbelia_pch_test <gtest/gtest.h> <gmock/gmock.h>)

# The host for targets of one kind: "test" (what links gtest) or "plain".
function(corbelia_pch_host kind out)
    set(host corbelia_pch_${kind})
    if(NOT TARGET ${host})
        add_library(${host} OBJECT ${CMAKE_SOURCE_DIR}/cmake/PrecompiledHost.cpp)
        set_target_properties(${host} PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
        foreach(module Platform Core Gui Widgets)
            target_include_directories(${host} SYSTEM PRIVATE
                $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
        # The one macro of Qt's that every target has and its headers test.
        target_compile_definitions(${host} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
        set(headers ${corbelia_pch_std} ${corbelia_pch_qt})
        if(kind STREQUAL "test")
            # Found again here: the tests' own find is seen only below them.
            find_package(GTest REQUIRED)
            target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
            list(APPEND headers ${corbelia_pch_test})
        endif()
        if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
            # Without the headers' times in it, ccache can keep clang's
            # precompiled header.
            target_compile_options(${host} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
        endif()
        # The host has only a C++ source, so only a C++ header is made.
        target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    set(${out} ${host} PARENT_SCOPE)
endfunction()

function(corbelia_folder_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        corbelia_folder_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets of every folder of the tree that compile C++ sources.
function(corbelia_compiled_targets out)
    corbelia_folder_targets(${CMAKE_SOURCE_DIR} targets)
    set(found "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(sources ${target} SOURCES)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$"
           AND sources MATCHES "\\.cpp(;|$)")
            list(APPEND found ${target})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the tree the precompiled headers of its kind.
function(corbelia_precompile_headers)
    corbelia_compiled_targets(targets)
    foreach(target IN LISTS targets)
        # A target built to another standard (a reader of a header C++20
        # cannot take) parses its own headers.
        get_target_property(standard ${target} CXX_STANDARD)
        if(standard AND NOT standard STREQUAL "${CMAKE_CXX_STANDARD}")
            continue()
        endif()
        # A module hides its symbols, and clang takes no header precompiled
        # with another visibility.
        get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
        if(visibility STREQUAL "hidden")
            continue()
        endif()
        # A target that links no Qt, or is built with OpenMP (whose _OPENMP
        # the standard headers test), parses its own headers.
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(NOT libs MATCHES "(^|;)(Qt6::|corbelia_)" OR libs MATCHES "OpenMP::")
            continue()
        endif()
        if(libs MATCHES "(^|;)(GTest::|corbelia_testmain|corbelia_test_app)")
            set(kind test)
        else()
            set(kind plain)
        endif()
        corbelia_pch_host(${kind} host)
        target_precompile_headers(${target} REUSE_FROM ${host})
    endforeach()
endfunction()
