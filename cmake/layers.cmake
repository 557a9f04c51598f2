# Each folder of core/ is one layer: a static library that sees only its own
# headers and those of the layers below it. The layer's include root in the
# build folder holds links to exactly those folders, so an include that climbs
# to a higher layer - a header alone included - finds no file and the build
# fails. Everything links against the targets, never against PROJECT_SOURCE_DIR.
#
#   satzwerk_layer(<folder> [ON <lower layers>] [SOURCES <files>] [LINK <other libraries>])
#
# defines the target satzwerk_<folder>.
function(satzwerk_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ON;SOURCES;LINK")
    set(visible ${name})
    foreach(lower IN LISTS arg_ON)
        get_property(lower_visible GLOBAL PROPERTY satzwerk_layer_${lower})
        if(NOT lower_visible)
            message(FATAL_ERROR "Layer ${name} is declared on ${lower}, which is not a layer defined before it.")
        endif()
        list(APPEND visible ${lower_visible})
    endforeach()
    list(REMOVE_DUPLICATES visible)
    set_property(GLOBAL PROPERTY satzwerk_layer_${name} ${visible})

    set(root ${CMAKE_BINARY_DIR}/layers/${name})
    # Links from an earlier configuration may name a layer no longer below;
    # file(REMOVE) deletes the links only, never what they point to.
    file(GLOB stale LIST_DIRECTORIES true ${root}/core/*)
    if(stale)
        file(REMOVE ${stale})
    endif()
    file(MAKE_DIRECTORY ${root}/core)
    foreach(folder IN LISTS visible)
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/core/${folder} ${root}/core/${folder} SYMBOLIC RESULT failure)
        if(failure)
            message(FATAL_ERROR "Cannot link ${root}/core/${folder}: ${failure}")
        endif()
    endforeach()

    add_library(satzwerk_${name} STATIC ${arg_SOURCES})
    target_include_directories(satzwerk_${name} PUBLIC ${root})
    list(TRANSFORM arg_ON PREPEND satzwerk_ OUTPUT_VARIABLE lower_targets)
    target_link_libraries(satzwerk_${name} PUBLIC ${lower_targets} ${arg_LINK})
endfunction()
