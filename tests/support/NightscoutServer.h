// A small Nightscout server (API v1) for the tests, in a thread of its own on 127.0.0.1, that
// answers as the recorded answers of a real one show (../shared/nightscout/transcript.json):
// 401 without the secret or token, entries kept one per date and type (last writer wins),
// treatments matched by identifier, else by created_at and eventType, and a query without a date
// clause looking only at the last two days. Records live in memory.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

class NightscoutServer : public QThread {
  public:
    enum class Answer { Normal, Html, CutOffJson };

    explicit NightscoutServer(QString secret = QStringLiteral("Glymora-test-Secret-2024!"),
                              QString token = QStringLiteral("glymora-reader-0123456789"));
    ~NightscoutServer() override;

    QString url() const;
    QString secret() const { return secret_; }
    QString token() const { return token_; }

    void setAnswer(Answer answer) { answer_ = answer; }
    // POSTs past this many more are answered 500 (a server that fails mid-sync); -1: none.
    void failPostsAfter(int posts) {
        QMutexLocker lock(&mutex_);
        postsLeft_ = posts;
    }

    // What is stored, as the server keeps it.
    QJsonArray entries() const;
    QJsonArray treatments() const;
    // As another program would write them, through the same rules as a POST.
    void post(const QString& collection, const QJsonArray& records);
    // "GET /api/v1/entries.json?..." for each request so far.
    QStringList requests() const;
    int requestCount() const;

  protected:
    void run() override;

  private:
    friend class NightscoutConnection;
    // The status and body for a request, under the lock.
    std::pair<int, QByteArray> answer(const QByteArray& method, const QString& target, const QByteArray& body,
                                      const QByteArray& apiSecret);
    QJsonArray store(const QString& collection, const QJsonArray& records);
    QJsonArray find(const QString& collection, const QString& type, const class QUrlQuery& query) const;
    int remove(const QString& collection, const QString& id, const QUrlQuery& query);

    QString secret_, token_;
    std::atomic<Answer> answer_{Answer::Normal};
    int postsLeft_ = -1;
    std::atomic<int> port_{0};
    // The key a POST replaces by: type and date for entries; identifier, _id, or created_at and
    // eventType for treatments.
    static QString matchKey(bool entries, const QJsonObject& record);
    std::vector<QJsonObject>& kept(const QString& collection);

    mutable QMutex mutex_;
    std::vector<QJsonObject> entries_, treatments_;
    QHash<QString, size_t> entryIndex_, treatmentIndex_; // matchKey -> place
    QStringList requests_;
    int nextId_ = 1;
};
