# Run as `cmake -DUI=<ui folder> -DOUT=<folder> -P join-page-scripts.cmake`:
# writes OUT/index.html and OUT/scripts.js. The page's own classic scripts,
# which UI/index.html lists one by one, are joined in that order into
# scripts.js, and the index.html written loads that file in place of the
# first of them. The page then starts with one request and one compile
# instead of one per file; the scripts share one global scope either way.
file(READ "${UI}/index.html" page)
string(REGEX MATCHALL "[ ]*<script src=\"[^\"]*\"></script>\n" tags "${page}")
set(joined "\"use strict\";\n")
set(first_own "")
foreach(tag IN LISTS tags)
    string(REGEX REPLACE ".*src=\"([^\"]*)\".*" "\\1" source "${tag}")
    if(source MATCHES ":")
        # Another origin's script (the channel's, from qrc:) must come before ours.
        if(NOT first_own STREQUAL "")
            message(FATAL_ERROR "index.html: ${source} stands between the page's own scripts")
        endif()
        continue()
    endif()
    file(READ "${UI}/${source}" text)
    # Each file's own "use strict" stays where it is; the line above makes
    # the whole joined script strict, as each file is.
    string(APPEND joined "// ${source}\n${text}\n")
    if(first_own STREQUAL "")
        set(first_own "${tag}")
        string(REGEX REPLACE "src=\"[^\"]*\"" "src=\"scripts.js\"" replacement "${tag}")
        string(REPLACE "${tag}" "${replacement}" page "${page}")
    else()
        string(REPLACE "${tag}" "" page "${page}")
    endif()
endforeach()
if(first_own STREQUAL "")
    message(FATAL_ERROR "index.html lists none of the page's own scripts")
endif()
file(WRITE "${OUT}/index.html.new" "${page}")
file(WRITE "${OUT}/scripts.js.new" "${joined}")
file(RENAME "${OUT}/index.html.new" "${OUT}/index.html")
file(RENAME "${OUT}/scripts.js.new" "${OUT}/scripts.js")
