/*
 * Sends one HTTP request at a time to a Nightscout server and gives back the parsed JSON or throws
 * SyncError. The address is normalised once, when a Client is made, and the request paths are
 * appended to it. The public calls only choose verb, body and whether an answer is expected;
 * send() adds the credential, waits in a local event loop and sorts failures, from a refused
 * credential to an answer that is not JSON.
 */
#include "exchange/NightscoutClient.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace nightscout {

QString ServerKey(const QString& url) {
    QUrl u = QUrl::fromUserInput(url.trimmed());
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) ||
        u.host().isEmpty())
        throw SyncError(
            QStringLiteral("\"%1\" is not a server address (http://... or https://...)").arg(url.trimmed()));
    u.setQuery(QString());
    u.setFragment(QString());
    // User info goes as the query did, since this text is the key for stored state and is also
    // quoted in error messages.
    u.setUserInfo(QString());
    QString path = u.path();
    // "/ns//" becomes "/ns" and "/" becomes empty, so one server gets one key however its address
    // ends, and a request path starting with a slash can be appended directly.
    while (path.endsWith(u'/'))
        path.chop(1);
    u.setPath(path);
    return u.toString(QUrl::NormalizePathSegments);
}

Client::Client(const QString& url, Credential credential, int timeoutMs)
    : base_(ServerKey(url)), credential_(std::move(credential)), timeoutMs_(timeoutMs),
      manager_(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// full type to delete it.
Client::~Client() = default;

QJsonDocument Client::get(const QString& path, QUrlQuery query) {
    return send("GET", path, std::move(query), {}, true);
}

QJsonDocument Client::post(const QString& path, const QJsonDocument& body) {
    return send("POST", path, {}, body.toJson(QJsonDocument::Compact), true);
}

QJsonDocument Client::put(const QString& path, const QJsonDocument& body) {
    return send("PUT", path, {}, body.toJson(QJsonDocument::Compact), true);
}

void Client::remove(const QString& path, QUrlQuery query) {
    // The answer's body is not parsed, so an empty one is no error; HTTP and network failures
    // still throw.
    send("DELETE", path, std::move(query), {}, false);
}

QJsonDocument Client::send(const QByteArray& verb, const QString& path, QUrlQuery query,
                           const QByteArray& body, bool wantJson) {
    // Taken before the token joins the query, so messages can name the server without showing it.
    const QString server = base_.toString();
    QUrl url = base_;
    url.setPath(base_.path() + path);
    QNetworkRequest request;
    if (credential_.kind == Credential::Token)
        query.addQueryItem(QStringLiteral("token"), credential_.value);
    else
        request.setRawHeader(
            "api-secret",
            QCryptographicHash::hash(credential_.value.toUtf8(), QCryptographicHash::Sha1).toHex());
    url.setQuery(query);
    request.setUrl(url);
    request.setRawHeader("Accept", "application/json");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(timeoutMs_);

    // The unique_ptr frees the reply on every way out, the throws below included.
    std::unique_ptr<QNetworkReply> reply(manager_->sendCustomRequest(request, verb, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply had already finished, its signal would be past and the loop would never quit.
    // User input is held back during the wait, so a click cannot start something else halfway
    // through; timers and network events still run.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Without an HTTP answer the attribute is empty and the status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status == 401 || status == 403)
        throw SyncError(QStringLiteral("The server at %1 refused the %2 (HTTP %3).")
                            .arg(server, credential_.kind == Credential::Token ? QStringLiteral("token")
                                                                               : QStringLiteral("API secret"))
                            .arg(status));
    // Also catches a transfer that broke off after a good status, such as 200. Qt reports an error
    // for statuses from 400 up as well; those are left to the next check, which can name the
    // status.
    if (status == 0 || (reply->error() != QNetworkReply::NoError && status < 400)) {
        // Qt's own text names the URL, which may carry the token: only its kind of failure is told.
        const QString why = reply->error() == QNetworkReply::OperationCanceledError ||
                                    reply->error() == QNetworkReply::TimeoutError
                                ? QStringLiteral("no answer in time")
                            : reply->error() == QNetworkReply::ConnectionRefusedError
                                ? QStringLiteral("the connection was refused")
                            : reply->error() == QNetworkReply::HostNotFoundError
                                ? QStringLiteral("the host is not known")
                                : QStringLiteral("network error %1").arg(int(reply->error()));
        throw SyncError(QStringLiteral("The server at %1 cannot be reached: %2.").arg(server, why));
    }
    if (status >= 400)
        throw SyncError(QStringLiteral("The server at %1 answered HTTP %2 to %3 %4.")
                            .arg(server)
                            .arg(status)
                            .arg(QString::fromLatin1(verb), path));
    if (!wantJson) return {};
    QJsonParseError error{};
    // An empty body fails to parse too, so get, post and put need a JSON answer even when the
    // server accepted the request.
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError)
        throw SyncError(
            QStringLiteral("The server at %1 answered %2 %3 with what is not JSON (%4 at byte %5); "
                           "is it a Nightscout server?")
                .arg(server, QString::fromLatin1(verb), path, error.errorString())
                .arg(error.offset));
    return doc;
}

} // namespace nightscout
