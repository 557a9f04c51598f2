/*
 * Keeps the web view on the program's own pages and passes clicked web and mail links to the
 * desktop's programs.
 */
#include "core/shell/page_only.h"

#include "core/shell/ui_scheme.h"

#include <QDesktopServices>
#include <QUrl>

namespace
{

bool is_own_document(const QUrl& url)
{
    return url.scheme() == QLatin1String(UiSchemeHandler::scheme) && url.host() == QLatin1String(UiSchemeHandler::host);
}

bool opens_elsewhere(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == "https" || scheme == "http" || scheme == "mailto";
}

} // namespace

bool PageOnly::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    if (is_own_document(url))
        return true;
    // Only a click gets out; a redirect to the same address is just refused.
    if (type == NavigationTypeLinkClicked && opens_elsewhere(url))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage* PageOnly::createWindow(WebWindowType)
{
    // Without a page to load into, a request for a new window or tab comes to nothing.
    return nullptr;
}
