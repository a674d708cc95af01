# Fails when a folder includes a header of a folder above it: the library and
# the platform layers see nothing of the interface or higher, and the canvas
# model nothing of the viewers. Run as cmake -DSOURCE=<src folder> -P.
set(rules
    "platform|interface library pages canvas panes viewers office sketch websites search coworker onboarding trash updates automation app"
    "library|interface pages canvas panes viewers office sketch websites search coworker onboarding trash updates automation app"
    "canvas|viewers")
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
            file(RELATIVE_PATH shown "${SOURCE}" "${file}")
            string(APPEND faults "  ${shown}: ${line}\n")
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that point up a layer:\n${faults}")
endif()
