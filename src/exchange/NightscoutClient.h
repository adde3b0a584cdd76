// The HTTP side of the exchange with a Nightscout server (API v1): requests made one at a time,
// waited for in a local event loop, and every failure turned into one error with a message fit
// for the user. The secret never appears in a message.
#pragma once

#include <QJsonDocument>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace nightscout {

// The server could not be reached, refused the credential, or answered something that is not
// its JSON. message() is for the user.
class SyncError : public std::runtime_error {
  public:
    explicit SyncError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct Credential {
    enum Kind { Secret, Token };
    Kind kind = Secret;
    QString value; // the API secret itself (sent as its SHA-1), or an access token
};

// The address as the diary keeps its state under it: scheme, host, port and path, no query and
// no trailing slash. Throws SyncError for what is no http(s) address.
QString ServerKey(const QString& url);

class Client {
  public:
    Client(const QString& url, Credential credential, int timeoutMs = 60000);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // path below the server's, such as "/api/v1/entries.json".
    QJsonDocument get(const QString& path, QUrlQuery query = {});
    QJsonDocument post(const QString& path, const QJsonDocument& body);
    QJsonDocument put(const QString& path, const QJsonDocument& body);
    void remove(const QString& path, QUrlQuery query = {});

  private:
    QJsonDocument send(const QByteArray& verb, const QString& path, QUrlQuery query, const QByteArray& body,
                       bool wantJson);

    QUrl base_;
    Credential credential_;
    int timeoutMs_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace nightscout
