# The page documents compiled into the client (and into the benchmarks that
# run its real page), served as app://ui/<name>.
set(SATZWERK_UI_DOCUMENTS index.html style.css html.js rtf.js fields.js app.js abbreviations.js focus.js login.js
    browser.js fill-form.js hotkey.js admin.js admin-library.js admin-fields.js admin-editor.js admin-departments.js
    admin-users.js admin-history.js admin-import.js icon.png)
