/*
 * Runs each read and write as a QtKeychain job and returns at once; the callback fires later, when
 * the job's finished signal arrives. The system keyring is built on the first call of instance,
 * which prefers a keyring given through setInstance.
 */
#include "app/Keyring.h"

#include <qt6keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("Glymora");

class SystemKeyring : public Keyring {
  public:
    void read(const QString& key, std::function<void(std::optional<QString>, bool)> done) override {
        // By default a QtKeychain job deletes itself once it has finished, so nothing here frees
        // it.
        auto* job = new QKeychain::ReadPasswordJob(Service);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* j) {
            const auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
            // A missing entry still counts as available: the keyring answered and merely holds
            // nothing under key.
            if (j->error() == QKeychain::NoError)
                done(read->textData(), true);
            else
                done(std::nullopt, j->error() == QKeychain::EntryNotFound);
        });
        job->start();
    }
    void write(const QString& key, const QString& secret, std::function<void(bool)> done) override {
        auto* job = new QKeychain::WritePasswordJob(Service);
        job->setKey(key);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished,
                         [done](QKeychain::Job* j) { done(j->error() == QKeychain::NoError); });
        job->start();
    }
};

Keyring* given = nullptr;

} // namespace

Keyring& Keyring::instance() {
    static SystemKeyring system;
    return given ? *given : system;
}

void Keyring::setInstance(Keyring* keyring) {
    // Only the pointer is kept: the caller owns the object and must pass null before destroying
    // it.
    given = keyring;
}
