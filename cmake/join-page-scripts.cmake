# Run as `cmake -DUI=<ui folder> -DOUT=<folder> -P join-page-scripts.cmake`:
# writes OUT/index.html and OUT/scripts-<n>.js. Each run of the page's own
# classic scripts that UI/index.html lists on adjacent lines is joined, in
# that order, into one scripts-<n>.js, which the index.html written loads in
# place of the run. Anything else between script lines (a comment, another
# origin's script) ends a run. The page then starts with a request and a
# compile per run instead of per file; the scripts share one global scope
# either way.
file(READ "${UI}/index.html" page)
set(own_script "[ ]*<script src=\"[^\":]*\"></script>\n")
string(REGEX MATCHALL "(${own_script})+" runs "${page}")
set(count 0)
foreach(run IN LISTS runs)
    math(EXPR count "${count} + 1")
    # Each file's own "use strict" stays where it is; the first line makes
    # the whole joined script strict, as each file is on its own.
    set(joined "\"use strict\";\n")
    string(REGEX MATCHALL "src=\"[^\"]*\"" sources "${run}")
    foreach(source IN LISTS sources)
        string(REGEX REPLACE "src=\"([^\"]*)\"" "\\1" source "${source}")
        file(READ "${UI}/${source}" text)
        string(APPEND joined "// ${source}\n${text}\n")
    endforeach()
    file(WRITE "${OUT}/scripts-${count}.js.new" "${joined}")
    string(REGEX MATCH "^[ ]*" indent "${run}")
    string(REPLACE "${run}" "${indent}<script src=\"scripts-${count}.js\"></script>\n" page "${page}")
endforeach()
if(count EQUAL 0)
    message(FATAL_ERROR "index.html lists none of the page's own scripts")
endif()
file(WRITE "${OUT}/index.html.new" "${page}")
file(RENAME "${OUT}/index.html.new" "${OUT}/index.html")
foreach(n RANGE 1 ${count})
    file(RENAME "${OUT}/scripts-${n}.js.new" "${OUT}/scripts-${n}.js")
endforeach()
