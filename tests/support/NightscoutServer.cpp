/*
 * Plays a Nightscout site over HTTP on the local machine, with its records kept in memory. The
 * thread's run() accepts sockets, a NightscoutConnection gathers one request from each, and
 * answer() checks the credentials and hands over to find, store or remove. Tests look at the same
 * data from their own thread through entries(), treatments() and requests(), so mutex_ guards it.
 * The helpers kept, store, find and remove take no lock themselves and rely on their caller
 * holding it. Each collection is a vector plus an index from matchKey() to position, and the two
 * must change together.
 */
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
#include <optional>

namespace {

// Two days in milliseconds, the window find() falls back to.
const qint64 RecentMs = 2 * 86400 * 1000LL;

QByteArray Unauthorized() {
    return R"({"status":401,"message":"Unauthorized","description":"Invalid/Missing"})";
}

// One fixed form in UTC, so comparing two such texts also compares their times. 10:00 at +02:00
// becomes 08:00:00.000Z.
QString UtcIso(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A clause of find[field][$op]=value, or find[field]=value for equality.
struct Clause {
    // op keeps its dollar sign, as in $gte.
    QString field, op, value;
};

std::vector<Clause> Clauses(const QUrlQuery& query) {
    std::vector<Clause> out;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!key.startsWith(QLatin1String("find["))) continue;
        // For find[date][$gte], mid and chopped leave date][$gte, which splits into date and $gte.
        // find[type] has one part, so the operator becomes $eq.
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
    // Reached for $eq and for an operator not listed above.
    return a == b;
}

bool Matches(const QJsonObject& o, const Clause& c) {
    const QJsonValue v = o.value(c.field);
    // The stored value decides the comparison: numbers compare as numbers, so 90 is below 100, and
    // the rest as text. A missing field reads as empty text.
    if (v.isDouble()) return Compare(v.toDouble(), c.op, c.value.toDouble());
    return Compare(v.toString(), c.op, c.value);
}

} // namespace

// One request per connection: read it, answer, close.
class NightscoutConnection : public QObject {
  public:
    // Created on the server's thread, so read() runs there too. It has no parent and deletes
    // itself once the socket disconnects.
    NightscoutConnection(QTcpSocket* socket, NightscoutServer* server) : socket_(socket), server_(server) {
        connect(socket, &QTcpSocket::readyRead, this, &NightscoutConnection::read);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

  private:
    // May run several times for one request; until the headers and the whole body are in buffer_,
    // it returns and waits for more.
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
        // The 4 is the blank line's own length: with end at 100 and a body of 20 bytes, 124 must
        // have arrived.
        if (buffer_.size() < end + 4 + length) return;
        const QList<QByteArray> request = lines[0].trimmed().split(' ');
        const auto [status, body] = server_->answer(request.value(0), QString::fromUtf8(request.value(1)),
                                                    buffer_.mid(end + 4, length), secret);
        // The JSON answers start with a brace or a bracket, so a leading angle bracket marks the
        // HTML page.
        const bool html = body.startsWith('<');
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                           "\r\nContent-Type: " + (html ? "text/html" : "application/json") +
                           "\r\nContent-Length: " + QByteArray::number(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
        socket_->write(reply);
        // Closes only after the pending reply has been sent; the disconnected signal then deletes
        // this object.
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
    // Waits until run() has published the port, so url() is usable as soon as the constructor
    // returns.
    while (port_ == 0)
        QThread::msleep(1);
}

NightscoutServer::~NightscoutServer() {
    // Ends the event loop, then waits for run() to return, so the thread is done before the
    // members it uses are destroyed.
    quit();
    wait();
}

void NightscoutServer::run() {
    // Created here and not as a member, so that the server and its sockets belong to this thread
    // and are served by its event loop.
    QTcpServer server;
    // Port 0 lets the system pick a free one, so several servers can run side by side.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = server.nextPendingConnection())
            new NightscoutConnection(socket, this);
    });
    port_ = server.serverPort();
    exec();
}

QString NightscoutServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_.load());
}

// Returns a copy made under the lock, in stored order and not newest first.
QJsonArray NightscoutServer::entries() const {
    QMutexLocker lock(&mutex_);
    QJsonArray out;
    for (const QJsonObject& o : entries_)
        out.append(o);
    return out;
}

QJsonArray NightscoutServer::treatments() const {
    QMutexLocker lock(&mutex_);
    QJsonArray out;
    for (const QJsonObject& o : treatments_)
        out.append(o);
    return out;
}

std::vector<QJsonObject>& NightscoutServer::kept(const QString& collection) {
    return collection == QLatin1String("entries") ? entries_ : treatments_;
}

// Names what makes two records the same: type and date for an entry, as in sgv@1700000000000; for
// a treatment its identifier, or else created_at with eventType. The 'f' format with no decimals
// keeps long dates from turning into exponents. The time must already be normalised by store().
QString NightscoutServer::matchKey(bool entries, const QJsonObject& o) {
    if (entries)
        return o.value(QLatin1String("type")).toString() + u'@' +
               QString::number(o.value(QLatin1String("date")).toDouble(), 'f', 0);
    if (o.contains(QLatin1String("identifier")))
        return QStringLiteral("identifier:") + o.value(QLatin1String("identifier")).toString();
    return QStringLiteral("time:") + o.value(QLatin1String("created_at")).toString() + u'|' +
           o.value(QLatin1String("eventType")).toString();
}

// Stores records directly from a test: no credentials are checked, no request is logged and
// postsLeft_ is not touched.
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
    // Logged before the credentials are checked, so refused requests count in requests() and
    // requestCount() too.
    requests_ << QString::fromLatin1(method) + u' ' + QUrl::fromPercentEncoding(target.toUtf8());
    // The header carries the lower-case hex SHA-1 of the secret, not the secret itself. Either
    // this or the token in the query is enough.
    const bool secretOk =
        apiSecret == QCryptographicHash::hash(secret_.toUtf8(), QCryptographicHash::Sha1).toHex();
    const bool tokenOk = query.queryItemValue(QStringLiteral("token")) == token_;
    if (!secretOk && !tokenOk) return {401, Unauthorized()};
    // A negative postsLeft_ means no limit. With 2, two posts pass and bring it to 0; the third
    // fails and the decrement takes it to -1. Setting it back to 0 keeps later posts failing, as
    // -1 would lift the limit. PUT is not counted.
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
    // The part after the collection: a type for GET, as sgv in entries/sgv.json, or a record's _id
    // for DELETE.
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
        // A lone object is treated as an array of one, so store() handles a single shape.
        const QJsonArray records = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        const QJsonArray stored = store(collection, records);
        // PUT answers with the record itself, POST with an array.
        out = method == "PUT" ? QJsonDocument(stored.first().toObject()) : QJsonDocument(stored);
    } else if (method == "DELETE") {
        const int n = remove(collection, tail, query);
        out = QJsonDocument(QJsonObject{{QStringLiteral("n"), n}});
    } else {
        return {405, R"({"status":405})"};
    }
    QByteArray json = out.toJson(QJsonDocument::Compact);
    // Cuts only the reply; a POST, PUT or DELETE has already changed the stored records by now.
    if (answer_ == Answer::CutOffJson) json.truncate(json.size() / 2);
    return {200, json};
}

QJsonArray NightscoutServer::store(const QString& collection, const QJsonArray& records) {
    QJsonArray answered;
    const bool entries = collection == QLatin1String("entries");
    std::vector<QJsonObject>& kept = this->kept(collection);
    QHash<QString, size_t>& index = entries ? entryIndex_ : treatmentIndex_;
    for (const QJsonValue& value : records) {
        QJsonObject o = value.toObject();
        const QString timeField = entries ? QStringLiteral("dateString") : QStringLiteral("created_at");
        const QDateTime t = QDateTime::fromString(o.value(timeField).toString(), Qt::ISODateWithMs);
        if (t.isValid()) {
            // Minutes taken from the offset in the record's own text, so +02:00 gives 120; the
            // text rewritten below no longer shows it.
            if (!o.contains(QLatin1String("utcOffset")))
                o[QStringLiteral("utcOffset")] = t.offsetFromUtc() / 60;
            // Rewritten before matchKey() is used, so the same moment sent with two different
            // offsets finds the same record.
            o[timeField] = UtcIso(t);
            if (entries) o[QStringLiteral("sysTime")] = UtcIso(t);
        }
        std::optional<size_t> match;
        // A record that brings an _id is matched by that alone, with a scan, as the index does not
        // hold _ids.
        if (o.contains(QLatin1String("_id"))) {
            for (size_t i = 0; i < kept.size() && !match; ++i)
                if (kept[i].value(QLatin1String("_id")) == o.value(QLatin1String("_id"))) match = i;
        } else if (const auto it = index.constFind(matchKey(entries, o)); it != index.constEnd()) {
            match = *it;
        }
        if (match) {
            const QJsonObject old = kept[*match];
            // Replaced: the answer names no _id, unless the identifier or the _id matched.
            const bool named =
                o.contains(QLatin1String("_id")) || (!entries && o.contains(QLatin1String("identifier")));
            // The replacement keeps the stored _id, but otherwise takes over whole: old fields
            // absent from the new record are gone.
            o[QStringLiteral("_id")] = old.value(QLatin1String("_id"));
            // The new record may have another key, so the old one must go. Removing comes before
            // inserting, or an unchanged key would be lost from the index.
            index.remove(matchKey(entries, old));
            kept[*match] = o;
            index.insert(matchKey(entries, o), *match);
            // The stored copy was made above, so this changes only the answer.
            if (!named) o.remove(QStringLiteral("_id"));
        } else {
            // The number is padded to 18 hex digits after a 6-digit prefix, giving 24 in all; 10
            // ends in 00a.
            o[QStringLiteral("_id")] = QStringLiteral("6b2585%1").arg(nextId_++, 18, 16, QLatin1Char('0'));
            // Before the push_back, the size is the position the new record will take.
            index.insert(matchKey(entries, o), kept.size());
            kept.push_back(o);
        }
        answered.append(o);
    }
    return answered;
}

QJsonArray NightscoutServer::find(const QString& collection, const QString& type,
                                  const QUrlQuery& query) const {
    const bool entries = collection == QLatin1String("entries");
    const std::vector<QJsonObject>& kept = entries ? entries_ : treatments_;
    std::vector<Clause> clauses = Clauses(query);
    // A type in the path acts as one more clause; for treatments it is ignored.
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
    // Newest first; only the page asked for is put in order.
    const QString order = entries ? QStringLiteral("date") : QStringLiteral("created_at");
    // Pointers into the kept vector spare copying records that fall outside the page. They hold
    // because the caller's lock keeps the vector unchanged meanwhile.
    std::vector<std::pair<double, const QJsonObject*>> found;
    for (const QJsonObject& o : kept)
        if (std::all_of(clauses.begin(), clauses.end(), [&](const Clause& c) { return Matches(o, c); }))
            found.push_back({entries
                                 ? o.value(order).toDouble()
                                 : double(QDateTime::fromString(o.value(order).toString(), Qt::ISODateWithMs)
                                              .toMSecsSinceEpoch()),
                             &o});
    // Ten records unless count says otherwise; a negative or unreadable count gives none.
    const size_t count = size_t(std::max(0, query.hasQueryItem(QStringLiteral("count"))
                                                ? query.queryItemValue(QStringLiteral("count")).toInt()
                                                : 10));
    // Capped at what was found: a count of 10 with 3 matches ends after 3.
    const auto end = found.begin() + qsizetype(std::min(count, found.size()));
    std::partial_sort(found.begin(), end, found.end(), [](const auto& a, const auto& b) {
        // For equal times the lower address wins, which in one vector is the record stored
        // earlier.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QJsonArray out;
    for (auto it = found.begin(); it != end; ++it)
        out.append(*it->second);
    return out;
}

// Deletes the records that meet all clauses and returns how many went.
int NightscoutServer::remove(const QString& collection, const QString& id, const QUrlQuery& query) {
    const bool entries = collection == QLatin1String("entries");
    std::vector<QJsonObject>& kept = this->kept(collection);
    std::vector<Clause> clauses = Clauses(query);
    if (!id.isEmpty()) clauses.push_back({QStringLiteral("_id"), QStringLiteral("$eq"), id});
    // all_of is true for an empty list, so without this return a bare DELETE would empty the
    // collection.
    if (clauses.empty()) return 0;
    const size_t before = kept.size();
    std::erase_if(kept, [&](const QJsonObject& o) {
        return std::all_of(clauses.begin(), clauses.end(), [&](const Clause& c) { return Matches(o, c); });
    });
    QHash<QString, size_t>& index = entries ? entryIndex_ : treatmentIndex_;
    // Erasing shifts later records down, which makes stored positions wrong, so the index is built
    // anew.
    index.clear();
    for (size_t i = 0; i < kept.size(); ++i)
        index.insert(matchKey(entries, kept[i]), i);
    return int(before - kept.size());
}
