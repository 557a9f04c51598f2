// The reference for the client's start-up and memory: a bare Qt WebEngine
// window whose page calls a C++ object over QWebChannel once its script
// runs, fetches the library that call names through a custom scheme (the
// file's bytes, read when asked), parses it and draws the same first screen
// as the client: the folder column and the first rows of the first folder.
// Nothing else.
//
// Usage: bare_webengine shown|hidden <library: the folders as JSON>

#include "bare_core.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>

namespace
{

// The script opens the channel, calls invoke on the object registered as core, parses the answer
// and requests the URL in its fetch field; draw runs once that response has loaded. It flattens
// the folder tree depth first, so a subfolder follows its parent and is indented 16px per level:
// depth 2 gives 10 + 32 = 42px. The first folder is selected and its first 30 snippets listed, so
// the library needs at least one folder. The raw string ends at the first closing parenthesis
// followed by a double quote, so the page text must not contain that pair.
const char* const kPage = R"(<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Bare</title>
<style>
html, body { height: 100%; margin: 0; font: 14px system-ui, sans-serif; }
.cols { display: flex; height: 100%; }
.folders { width: 230px; flex-shrink: 0; overflow: auto; border-right: 1px solid #ddd; padding: 6px 0; }
.folder-row { content-visibility: auto; contain-intrinsic-size: auto 31px; display: flex; gap: 7px;
    padding: 6px 10px; margin: 1px 6px; border-radius: 7px; }
.folder-row.selected { background: #e3ecfb; }
.f-name { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.items { flex: 1; min-width: 0; overflow: auto; padding: 10px 14px; }
.item { padding: 9px 12px; margin-bottom: 6px; border: 1px solid #ddd; border-radius: 10px; }
.item-title { font-weight: 600; }
.item-preview { color: #666; font-size: 12px; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
</style>
<script src="qrc:///qtwebchannel/qwebchannel.js"></script></head>
<body>
<script>
function element(tag, className, text) {
    const node = document.createElement(tag);
    node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}
function draw(folders) {
    const column = element("aside", "folders");
    const flat = [];
    const walk = (list, depth) => {
        for (const folder of list) {
            flat.push({ folder, depth });
            walk(folder.subfolders || [], depth + 1);
        }
    };
    walk(folders, 0);
    for (const { folder, depth } of flat) {
        const row = element("div", "folder-row");
        row.style.paddingLeft = 10 + 16 * depth + "px";
        row.append(element("span", "f-icon", depth === 0 ? "🗂" : "📁"), element("span", "f-name", folder.name));
        column.append(row);
    }
    column.firstChild.classList.add("selected");
    const items = element("section", "items");
    for (const snippet of (flat[0].folder.snippets || []).slice(0, 30)) {
        const item = element("div", "item");
        item.append(element("div", "item-title", snippet.name),
            element("div", "item-preview", (snippet.text || "").replace(/\s+/g, " ").slice(0, 160)));
        items.append(item);
    }
    const cols = element("div", "cols");
    cols.append(column, items);
    document.body.append(cols);
}
new QWebChannel(qt.webChannelTransport, (channel) => {
    channel.objects.core.invoke("get_state", "{}", (answer) => {
        const request = new XMLHttpRequest();
        request.open("GET", JSON.parse(answer).fetch);
        request.responseType = "json";
        request.onload = () => draw(request.response);
        request.send();
    });
});
</script></body></html>)";

// Answers requests on the app scheme: /library.json gives the library file, every other path gives
// the page. The file is read anew per request, so its reading is part of the start-up being
// measured.
class PageScheme : public QWebEngineUrlSchemeHandler
{
public:
    explicit PageScheme(QString library) : library_(std::move(library)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // Parented to the job because the reply is read after this function has returned; the
        // buffer then goes away with the job, also when the request fails.
        auto* body = new QBuffer(job);
        // Only the path is compared, not the host. It has to match the address BareCore::invoke
        // answers with.
        if (job->requestUrl().path() == "/library.json") {
            QFile file(library_);
            if (!file.open(QIODevice::ReadOnly)) {
                // A failed request never reaches the page's onload, so nothing is drawn.
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            body->setData(file.readAll());
            // The data goes in before the buffer is opened, since QBuffer ignores setData while
            // open.
            body->open(QIODevice::ReadOnly);
            job->reply("application/json", body);
            return;
        }
        body->setData(kPage);
        body->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", body);
    }

private:
    QString library_;
};

} // namespace

int main(int argc, char** argv)
{
    // Both arguments are required; any first word other than "shown" counts as hidden.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s shown|hidden <library>\n", argv[0]);
        return 2;
    }
    const bool shown = std::strcmp(argv[1], "shown") == 0;
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    QWebEngineUrlScheme scheme("app");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    // Qt WebEngine takes custom schemes only before the application object exists, so this has to
    // stay above QApplication.
    QWebEngineUrlScheme::registerScheme(scheme);
    // Qt is told of the program name only and doesn't parse the benchmark's own arguments.
    // QApplication keeps a reference to this count, so it must live as long as the application.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    PageScheme handler(QString::fromLocal8Bit(argv[2]));
    // The view below is built without a profile and so uses the default one. The profile doesn't
    // own the handler, which therefore lives in main until exec returns.
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("app", &handler);

    // Declared before the channel and the view, so it's destroyed after both; the channel doesn't
    // own it.
    BareCore core;
    QWebChannel channel;
    channel.registerObject("core", &core);
    QWebEngineView view;
    // Set before the address is loaded, so that the transport is there when the page's script asks
    // for it.
    view.page()->setWebChannel(&channel);
    view.resize(980, 600); // the client window's size
    view.setUrl(QUrl("app://ui/index.html"));
    if (shown)
        view.show();
    return QApplication::exec();
}
