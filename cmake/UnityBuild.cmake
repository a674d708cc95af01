# Unity build: each listed target compiles its sources in batches, one
# compiler run per batch of CORBELIA_UNITY_BATCH sources, so that the inline
# and template code of the headers they share is compiled once a batch
# instead of once a source. Only targets whose sources build and pass
# unchanged this way are listed: sources of one batch share one translation
# unit, so two file-local helpers of the same name in one batch do not build.
#
# The batches are written here rather than by CMake's own unity build, whose
# files name each source by its absolute path: those would differ between
# checkouts, and the compiler cache, shared by every checkout, would miss.
# These name each source relative to the batch's own file.
#
# A source with flags of its own (definitions, options) compiles alone, and
# so does one that another target of its folder compiles too (a source's
# properties belong to its folder, and the other target still needs it).

set(CORBELIA_UNITY_BATCH 8 CACHE STRING "Sources compiled together in a unity build's batch")

function(corbelia_unity_build target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(folder ${binary_dir}/${target}_unity)
    set(batched "")
    set(batch "")
    set(count 0)
    set(index 0)
    list(APPEND sources "") # flushes the last batch
    foreach(source IN LISTS sources)
        if(source STREQUAL "")
            set(full "")
        elseif(NOT source MATCHES "\\.cpp$")
            continue()
        else()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE full)
            get_source_file_property(definitions ${full} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
            get_source_file_property(options ${full} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
            get_property(users GLOBAL PROPERTY corbelia_unity_users_${source_dir}|${full})
            list(REMOVE_ITEM users ${target})
            if(definitions OR options OR users)
                continue()
            endif()
            file(RELATIVE_PATH relative ${folder} ${full})
            string(APPEND batch "#include \"${relative}\"\n")
            list(APPEND batched ${full})
            math(EXPR count "${count} + 1")
        endif()
        if(count GREATER 0 AND (count EQUAL CORBELIA_UNITY_BATCH OR full STREQUAL ""))
            set(file ${folder}/unity_${index}.cpp)
            # Written only when it changes, so that a new configure compiles
            # nothing again.
            file(CONFIGURE OUTPUT ${file} CONTENT "// The sources of one batch of the unity build (cmake/UnityBuild.cmake).\n${batch}"
                 @ONLY)
            target_sources(${target} PRIVATE ${file})
            math(EXPR index "${index} + 1")
            set(batch "")
            set(count 0)
        endif()
    endforeach()
    if(batched)
        set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
endfunction()

# Notes which targets of each folder compile each source; called once,
# before any batch is made.
function(corbelia_unity_index)
    corbelia_compiled_targets(targets)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\.cpp$")
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE full)
                set_property(GLOBAL APPEND PROPERTY corbelia_unity_users_${dir}|${full} ${target})
            endif()
        endforeach()
    endforeach()
endfunction()

# Every C++ target of the tree with at least four sources: what
# -DCORBELIA_UNITY_TRY=ON builds in batches, to find the targets that build
# and pass so (scripts/unity-try checks each batch).
function(corbelia_unity_candidates out)
    corbelia_compiled_targets(targets)
    set(found "")
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(count GREATER_EQUAL 4)
            list(APPEND found ${target})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The targets that build and pass in batches (scripts/unity-try lists those
# that build).
set(CORBELIA_UNITY_TARGETS
    AccessibilityWindowTest BandShapesTest CanvasModelTest CardViewPathsTest CoworkerMCPTest
    DiskSyncTest DriverInputEndToEndTest LibraryAddFilesTest LibraryEditsTest PanesTest TrashScreenTest
    corbelia_app corbelia_automation corbelia_canvas corbelia_canvas_cards corbelia_canvas_model
    corbelia_chrome corbelia_coworker corbelia_coworker_engine corbelia_coworker_memory
    corbelia_coworker_panel corbelia_coworker_tools corbelia_document corbelia_interface
    corbelia_interface_base corbelia_media corbelia_office corbelia_onboarding
    corbelia_onboarding_screen corbelia_page_editor_tests corbelia_page_interior_tests
    corbelia_page_screen corbelia_page_tables corbelia_page_tools corbelia_palette_model
    corbelia_platform corbelia_sheets corbelia_sketch corbelia_slides corbelia_updates
    corbelia_viewer_base corbelia_viewer_pdf corbelia_viewers corbelia_websites interface_views_test
    viewer_model_test)
