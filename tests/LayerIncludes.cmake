# Fails when a file includes a header of a room below its own. The rooms are
# listed from the lowest layer up; a file belongs to the longest room that
# holds it, and may include its own room and those listed before it. An entry
# that joins rooms with "|" is one layer of several folders, which may include
# each other: the page editor's text view composes the blocks, tables and
# tools, and they call back into it. Beside
# the order, screens stay apart: the pairs in `apart` never include each
# other, whatever their order. Run as cmake -DSOURCE=<src folder> -P.
set(rooms
    platform
    library
    office office/document office/slides office/word office/sheets
    media
    search
    interface
    chrome
    pages/document pages/editor|pages/blocks|pages/tables|pages/tools pages/screen
    sketch
    viewers viewers/pdf viewers/pictures viewers/media viewers/documents viewers/slides viewers/text viewers/screen
    palette
    canvas/cards canvas/model canvas/view
    panes
    websites
    coworker
    onboarding trash updates
    automation
    app)
# Each pair: a room, then a room it never includes (sub-folders included).
set(apart "canvas|viewers")

# The room of a path under src/: the longest listed room that holds it, its
# index in the order, or -1 for a folder the table does not name.
function(room_of path out_room out_index)
    set(best "")
    set(best_index -1)
    set(index 0)
    foreach(layer IN LISTS rooms)
        string(REPLACE "|" ";" layer_rooms "${layer}")
        foreach(room IN LISTS layer_rooms)
            string(LENGTH "${room}" length)
            string(FIND "${path}" "${room}/" at)
            if(at EQUAL 0)
                string(LENGTH "${best}" best_length)
                if(length GREATER best_length)
                    set(best "${room}")
                    set(best_index ${index})
                endif()
            endif()
        endforeach()
        math(EXPR index "${index} + 1")
    endforeach()
    set(${out_room} "${best}" PARENT_SCOPE)
    set(${out_index} ${best_index} PARENT_SCOPE)
endfunction()

set(faults "")
file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*.h" "${SOURCE}/*.cpp")
foreach(file IN LISTS files)
    room_of("${file}" room index)
    if(index EQUAL -1)
        string(APPEND faults "  ${file}: in no room of the table\n")
        continue()
    endif()
    file(STRINGS "${SOURCE}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
        room_of("${included}" to to_index)
        if(to_index EQUAL -1)
            continue()
        endif()
        set(fault OFF)
        if(to_index GREATER index)
            set(fault ON)
        endif()
        string(REGEX REPLACE "/.*" "" room_top "${room}")
        string(REGEX REPLACE "/.*" "" to_top "${to}")
        foreach(pair IN LISTS apart)
            if(pair STREQUAL "${room_top}|${to_top}")
                set(fault ON)
            endif()
        endforeach()
        if(fault)
            string(APPEND faults "  ${file} (${room}) includes ${included} (${to})\n")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that point up a layer or between screens kept apart:\n${faults}")
endif()
