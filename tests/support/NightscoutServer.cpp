#include "support/NightscoutServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace {

const qint64 RecentMs = 2 * 86400 * 1000LL;

QByteArray Unauthorized() {
    return R"({"status":401,"message":"Unauthorized","description":"Invalid/Missing"})";
}

QString UtcIso(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A clause of find[field][$op]=value, or find[field]=value for equality.
struct Clause {
    QString field, op, value;
};

std::vector<Clause> Clauses(const QUrlQuery& query) {
    std::vector<Clause> out;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!key.startsWith(QLatin1String("find["))) continue;
        const QStringList parts = key.mid(5).chopped(1).split(QStringLiteral("]["));
        out.push_back({parts.value(0), parts.value(1, QStringLiteral("$eq")), value});
    }
    return out;
}

template <typename T> bool Compare(const T& a, const QString& op, const T& b) {
    if (op == QLatin1String("$gte")) return a >= b;
    if (op == QLatin1String("$gt")) return a > b;
    if (op == QLatin1String("$lte")) return a <= b;
    if (op == QLatin1String("$lt")) return a < b;
    return a == b;
}

bool Matches(const QJsonObject& o, const Clause& c) {
    const QJsonValue v = o.value(c.field);
    if (v.isDouble()) return Compare(v.toDouble(), c.op, c.value.toDouble());
    return Compare(v.toString(), c.op, c.value);
}

} // namespace

// One request per connection: read it, answer, close.
class NightscoutConnection : public QObject {
  public:
    NightscoutConnection(QTcpSocket* socket, NightscoutServer* server) : socket_(socket), server_(server) {
        connect(socket, &QTcpSocket::readyRead, this, &NightscoutConnection::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

  private:
    void read() {
        buffer_ += socket_->readAll();
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        qint64 length = 0;
        QByteArray secret;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower(),
                             value = line.mid(colon + 1).trimmed();
            if (name == "content-length") length = value.toLongLong();
            if (name == "api-secret") secret = value;
        }
        if (buffer_.size() < end + 4 + length) return;
        const QList<QByteArray> request = lines[0].trimmed().split(' ');
        const auto [status, body] = server_->answer(request.value(0), QString::fromUtf8(request.value(1)),
                                                    buffer_.mid(end + 4, length), secret);
        const bool html = body.startsWith('<');
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                           "\r\nContent-Type: " + (html ? "text/html" : "application/json") +
                           "\r\nContent-Length: " + QByteArray::number(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
        socket_->write(reply);
        socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    NightscoutServer* server_;
    QByteArray buffer_;
};

NightscoutServer::NightscoutServer(QString secret, QString token)
    : secret_(std::move(secret)), token_(std::move(token)) {
    // The port is known once the thread listens.
    start();
    while (port_ == 0)
        QThread::msleep(1);
}

NightscoutServer::~NightscoutServer() {
    quit();
    wait();
}

void NightscoutServer::run() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            new NightscoutConnection(socket, this);
    });
    port_ = server.serverPort();
    exec();
}

QString NightscoutServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_.load());
}

QJsonArray NightscoutServer::entries() const {
    QMutexLocker lock(&mutex_);
    return entries_;
}

QJsonArray NightscoutServer::treatments() const {
    QMutexLocker lock(&mutex_);
    return treatments_;
}

void NightscoutServer::post(const QString& collection, const QJsonArray& records) {
    QMutexLocker lock(&mutex_);
    store(collection, records);
}

QStringList NightscoutServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

int NightscoutServer::requestCount() const {
    QMutexLocker lock(&mutex_);
    return int(requests_.size());
}

std::pair<int, QByteArray> NightscoutServer::answer(const QByteArray& method, const QString& target,
                                                    const QByteArray& body, const QByteArray& apiSecret) {
    QMutexLocker lock(&mutex_);
    const QUrl url(target);
    const QUrlQuery query(url);
    requests_ << QString::fromLatin1(method) + u' ' + QUrl::fromPercentEncoding(target.toUtf8());
    const bool secretOk =
        apiSecret == QCryptographicHash::hash(secret_.toUtf8(), QCryptographicHash::Sha1).toHex();
    const bool tokenOk = query.queryItemValue(QStringLiteral("token")) == token_;
    if (!secretOk && !tokenOk) return {401, Unauthorized()};
    if (method == "POST" && postsLeft_ >= 0 && postsLeft_-- == 0) {
        postsLeft_ = 0;
        return {500, R"({"status":500})"};
    }
    if (answer_ == Answer::Html) return {200, "<!DOCTYPE html><html><body>Welcome to nginx!</body></html>"};

    const QString path = url.path();
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts); // api v1 collection[.json] [id]
    if (parts.size() < 3 || parts[0] != QLatin1String("api") || parts[1] != QLatin1String("v1"))
        return {404, R"({"status":404})"};
    QString collection = parts[2];
    collection.remove(QStringLiteral(".json"));
    QString tail = parts.value(3);
    tail.remove(QStringLiteral(".json"));
    QJsonDocument out;
    if (collection == QLatin1String("status")) {
        out = QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                        {QStringLiteral("version"), QStringLiteral("15.0.7")}});
    } else if (collection != QLatin1String("entries") && collection != QLatin1String("treatments")) {
        return {404, R"({"status":404})"};
    } else if (method == "GET") {
        out = QJsonDocument(find(collection, tail, query));
    } else if (method == "POST" || method == "PUT") {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        const QJsonArray records = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        const QJsonArray stored = store(collection, records);
        out = method == "PUT" ? QJsonDocument(stored.first().toObject()) : QJsonDocument(stored);
    } else if (method == "DELETE") {
        const int n = remove(collection, tail, query);
        out = QJsonDocument(QJsonObject{{QStringLiteral("n"), n}});
    } else {
        return {405, R"({"status":405})"};
    }
    QByteArray json = out.toJson(QJsonDocument::Compact);
    if (answer_ == Answer::CutOffJson) json.truncate(json.size() / 2);
    return {200, json};
}

QJsonArray NightscoutServer::store(const QString& collection, const QJsonArray& records) {
    QJsonArray answered;
    const bool entries = collection == QLatin1String("entries");
    QJsonArray& kept = entries ? entries_ : treatments_;
    for (const QJsonValue& value : records) {
        QJsonObject o = value.toObject();
        const QString timeField = entries ? QStringLiteral("dateString") : QStringLiteral("created_at");
        const QDateTime t = QDateTime::fromString(o.value(timeField).toString(), Qt::ISODateWithMs);
        if (t.isValid()) {
            if (!o.contains(QLatin1String("utcOffset")))
                o[QStringLiteral("utcOffset")] = t.offsetFromUtc() / 60;
            o[timeField] = UtcIso(t);
            if (entries) o[QStringLiteral("sysTime")] = UtcIso(t);
        }
        qsizetype match = -1;
        for (qsizetype i = 0; i < kept.size() && match < 0; ++i) {
            const QJsonObject k = kept[i].toObject();
            const bool same =
                o.contains(QLatin1String("_id"))
                    ? k.value(QLatin1String("_id")) == o.value(QLatin1String("_id"))
                : entries ? k.value(QLatin1String("date")) == o.value(QLatin1String("date")) &&
                                k.value(QLatin1String("type")) == o.value(QLatin1String("type"))
                : o.contains(QLatin1String("identifier"))
                    ? k.value(QLatin1String("identifier")) == o.value(QLatin1String("identifier"))
                    : k.value(QLatin1String("created_at")) == o.value(QLatin1String("created_at")) &&
                          k.value(QLatin1String("eventType")) == o.value(QLatin1String("eventType"));
            if (same) match = i;
        }
        if (match >= 0) {
            const QString id = kept[match].toObject().value(QLatin1String("_id")).toString();
            // Replaced: the answer names no _id, unless the identifier or the _id matched.
            const bool named =
                o.contains(QLatin1String("_id")) || (!entries && o.contains(QLatin1String("identifier")));
            o[QStringLiteral("_id")] = id;
            kept[match] = o;
            if (!named) o.remove(QStringLiteral("_id"));
        } else {
            o[QStringLiteral("_id")] = QStringLiteral("6b2585%1").arg(nextId_++, 18, 16, QLatin1Char('0'));
            kept.append(o);
        }
        answered.append(o);
    }
    return answered;
}

QJsonArray NightscoutServer::find(const QString& collection, const QString& type,
                                  const QUrlQuery& query) const {
    const bool entries = collection == QLatin1String("entries");
    const QJsonArray& kept = entries ? entries_ : treatments_;
    std::vector<Clause> clauses = Clauses(query);
    if (entries && !type.isEmpty()) clauses.push_back({QStringLiteral("type"), QStringLiteral("$eq"), type});
    const bool dated = std::any_of(clauses.begin(), clauses.end(), [&](const Clause& c) {
        return entries ? c.field == QLatin1String("date") || c.field == QLatin1String("dateString")
                       : c.field == QLatin1String("created_at");
    });
    // Without a date clause only the last days are looked at.
    if (!dated) {
        const qint64 recent = QDateTime::currentMSecsSinceEpoch() - RecentMs;
        if (entries)
            clauses.push_back({QStringLiteral("date"), QStringLiteral("$gte"), QString::number(recent)});
        else
            clauses.push_back({QStringLiteral("created_at"), QStringLiteral("$gte"),
                               UtcIso(QDateTime::fromMSecsSinceEpoch(recent))});
    }
    std::vector<QJsonObject> found;
    for (const QJsonValue& v : kept) {
        const QJsonObject o = v.toObject();
        if (std::all_of(clauses.begin(), clauses.end(), [&](const Clause& c) { return Matches(o, c); }))
            found.push_back(o);
    }
    const QString order = entries ? QStringLiteral("date") : QStringLiteral("created_at");
    std::stable_sort(found.begin(), found.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        return entries ? a.value(order).toDouble() > b.value(order).toDouble()
                       : a.value(order).toString() > b.value(order).toString();
    });
    const int count = query.hasQueryItem(QStringLiteral("count"))
                          ? query.queryItemValue(QStringLiteral("count")).toInt()
                          : 10;
    QJsonArray out;
    for (size_t i = 0; i < found.size() && int(i) < count; ++i)
        out.append(found[i]);
    return out;
}

int NightscoutServer::remove(const QString& collection, const QString& id, const QUrlQuery& query) {
    QJsonArray& kept = collection == QLatin1String("entries") ? entries_ : treatments_;
    std::vector<Clause> clauses = Clauses(query);
    if (!id.isEmpty()) clauses.push_back({QStringLiteral("_id"), QStringLiteral("$eq"), id});
    if (clauses.empty()) return 0;
    int n = 0;
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const QJsonObject o = kept[i].toObject();
        if (std::all_of(clauses.begin(), clauses.end(), [&](const Clause& c) { return Matches(o, c); })) {
            kept.removeAt(i);
            ++n;
        }
    }
    return n;
}
