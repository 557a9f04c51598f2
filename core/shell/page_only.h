#pragma once

#include <QWebEnginePage>

// The web view's page that shows the interface and nothing else: it never
// navigates away from the page's own documents and opens no windows. A link
// the user clicks (http, https, mailto) goes to the system's browser.
class PageOnly : public QWebEnginePage
{
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};
