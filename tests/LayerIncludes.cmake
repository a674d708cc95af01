# Fails when a folder includes a header of a folder above it: the library and
# the platform layers see nothing of the interface or higher, and the canvas
# model nothing of the viewers. Run as cmake -DSOURCE=<src folder> -P.
set(rules
    "platform|interface library pages canvas panes viewers office sketch websites search coworker onboarding trash updates automation app"
    "library|interface pages canvas panes viewers office sketch websites search coworker onboarding trash updates automation app"
    "canvas|viewers")
# The picture store and the cards' media previews live with the viewers but in
# a target of their own below the canvas, which draws them on cards.
set(below_canvas "viewers/(ImageStore|PictureCache|NewestFirst|MediaPreviews|MediaProbe|ZipListing|FileKinds)\\.h")
set(faults "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 above)
    string(REPLACE " " "|" above "${above}")
    file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${above})/")
        foreach(line IN LISTS lines)
            if(folder STREQUAL "canvas" AND line MATCHES "\"${below_canvas}\"")
                continue()
            endif()
            file(RELATIVE_PATH shown "${SOURCE}" "${file}")
            string(APPEND faults "  ${shown}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that point up a layer:\n${faults}")
endif()
