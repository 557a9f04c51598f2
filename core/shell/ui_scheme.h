#pragma once

#include <QWebEngineUrlSchemeHandler>

class PagePayloads;

// Serves the page documents, compiled into the program, as app://ui/<name>,
// and the page's large payloads under their one-time names.
class UiSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr const char* scheme = "app";
    static constexpr const char* host = "ui";

    // Must run before the QApplication is created.
    static void register_scheme();

    explicit UiSchemeHandler(PagePayloads& payloads, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    PagePayloads& payloads_;
};
