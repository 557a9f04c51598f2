# The page documents compiled into the client (and into the benchmarks that
# run its real page), served as app://ui/<name>.
set(SATZWERK_UI_DOCUMENTS index.html style.css html.js rtf.js fields.js app.js abbreviations.js focus.js login.js
    browser.js fill-form.js hotkey.js admin.js admin-library.js admin-fields.js admin-editor.js admin-departments.js
    admin-users.js admin-history.js admin-import.js icon.png)

# Adds the page to `target`'s resources under /ui/: the documents as they
# are, except that each run of scripts index.html lists on adjacent lines is
# joined into one scripts-<n>.js, which the index.html built loads instead
# (join-page-scripts.cmake).
function(satzwerk_add_page target)
    set(ui ${PROJECT_SOURCE_DIR}/ui)
    set(built ${CMAKE_CURRENT_BINARY_DIR}/${target}_page)
    # The count of joined files is known once index.html is read.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ui}/index.html)
    file(READ ${ui}/index.html page)
    string(REGEX MATCHALL "([ ]*<script src=\"[^\":]*\"></script>\n)+" runs "${page}")
    list(LENGTH runs count)
    set(files ${built}/index.html)
    set_source_files_properties(${built}/index.html PROPERTIES QT_RESOURCE_ALIAS index.html)
    foreach(n RANGE 1 ${count})
        list(APPEND files ${built}/scripts-${n}.js)
        set_source_files_properties(${built}/scripts-${n}.js PROPERTIES QT_RESOURCE_ALIAS scripts-${n}.js)
    endforeach()
    set(scripts ${SATZWERK_UI_DOCUMENTS})
    list(FILTER scripts INCLUDE REGEX "\\.js$")
    list(TRANSFORM scripts PREPEND ${ui}/)
    add_custom_command(OUTPUT ${files}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${built}
        COMMAND ${CMAKE_COMMAND} -DUI=${ui} -DOUT=${built} -P ${PROJECT_SOURCE_DIR}/cmake/join-page-scripts.cmake
        DEPENDS ${ui}/index.html ${scripts} ${PROJECT_SOURCE_DIR}/cmake/join-page-scripts.cmake
        COMMENT "Joining the page's scripts")
    set(others ${SATZWERK_UI_DOCUMENTS})
    list(FILTER others EXCLUDE REGEX "\\.js$|^index\\.html$")
    foreach(document IN LISTS others)
        set_source_files_properties(${ui}/${document} PROPERTIES QT_RESOURCE_ALIAS ${document})
        list(APPEND files ${ui}/${document})
    endforeach()
    qt_add_resources(${target} ${target}_ui PREFIX /ui FILES ${files})
endfunction()
