#pragma once

#include <QWebEngineUrlSchemeHandler>

// Serves the page documents, compiled into the program, as app://ui/<name>.
class UiSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr const char* scheme = "app";
    static constexpr const char* host = "ui";

    // Must run before the QApplication is created.
    static void register_scheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};
