/*
 * Registers the page's scheme and answers its requests from two sources: the one-time bodies in
 * PagePayloads and the documents in Qt's resources. requestStarted first refuses other hosts and
 * unsuitable names, then picks the source by the name's prefix. Each request ends in one reply or
 * in UrlNotFound.
 */
#include "core/shell/ui_scheme.h"

#include "core/shell/page_payloads.h"

#include <QFile>
#include <QHash>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace
{

QByteArray mime_type(const QString& name)
{
    static const QHash<QString, QByteArray> types = {
        {"html", "text/html;charset=utf-8"},
        {"css", "text/css;charset=utf-8"},
        {"js", "text/javascript;charset=utf-8"},
        {"png", "image/png"},
    };
    // The part after the last dot decides, so app.min.js counts as js; the comparison is
    // case-sensitive.
    return types.value(name.section('.', -1), "application/octet-stream");
}

} // namespace

void UiSchemeHandler::register_scheme()
{
    QWebEngineUrlScheme scheme(UiSchemeHandler::scheme);
    // With this syntax the URL has a host part, which requestStarted compares with host.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

UiSchemeHandler::UiSchemeHandler(PagePayloads& payloads, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), payloads_(payloads)
{
}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    QString name = url.path().mid(1);
    if (name.isEmpty())
        name = "index.html";
    // Only the flat list of documents exists; anything with a folder part is unknown.
    if (url.host() != host || name.contains('/') || name.startsWith('.')) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (PagePayloads::is_payload_name(name)) {
        std::unique_ptr<QIODevice> body = payloads_.take(name);
        if (!body) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The job becomes the parent before release gives up the pointer, so the device lasts as
        // long as the job and is deleted with it.
        body->setParent(job);
        job->reply("application/json", body.release());
        return;
    }
    auto* file = new QFile(":/ui/" + name, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(mime_type(name), file);
}
