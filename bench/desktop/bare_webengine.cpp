// The reference for the client's start-up and memory: a bare Qt WebEngine
// window that loads a small page through a custom scheme and calls a C++
// object over QWebChannel once its script runs. Nothing else.
//
// Usage: bare_webengine shown|hidden

#include "bare_core.h"

#include <QApplication>
#include <QBuffer>
#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstring>

namespace
{

// The channel script has to load before the inline one, which uses QWebChannel at once.
// `objects.core` is the name under which main registers the object.
const char* const kPage = R"(<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Bare</title>
<script src="qrc:///qtwebchannel/qwebchannel.js"></script></head>
<body><p id="out">…</p>
<script>
new QWebChannel(qt.webChannelTransport, (channel) => {
    channel.objects.core.invoke("get_state", "{}", (answer) => {
        document.getElementById("out").textContent = answer;
    });
});
</script></body></html>)";

class PageScheme : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Answers every request under the scheme with the same page, whatever its path. The buffer is
    // a child of the job and so is deleted with it.
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        auto* body = new QBuffer(job);
        body->setData(kPage);
        body->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", body);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Any other argument, or none, leaves the window hidden while the page is still loaded.
    const bool shown = argc > 1 && std::strcmp(argv[1], "shown") == 0;
    QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
    QWebEngineUrlScheme scheme("app");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    // Qt WebEngine needs custom schemes registered before the application object is created.
    QWebEngineUrlScheme::registerScheme(scheme);
    // A count of 1 keeps the program's own argument from Qt's parser.
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    // The handler, the object and the channel are declared before the view, so they are destroyed
    // after it; the profile does not own its handler.
    PageScheme handler;
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("app", &handler);

    BareCore core;
    QWebChannel channel;
    channel.registerObject("core", &core);
    QWebEngineView view;
    // Set before the address is loaded, so that the transport is there when the page's script
    // runs.
    view.page()->setWebChannel(&channel);
    view.resize(900, 640);
    view.setUrl(QUrl("app://ui/index.html"));
    if (shown)
        view.show();
    return QApplication::exec();
}
