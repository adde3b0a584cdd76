// Where the window keeps a server's secret: the system's keyring through QtKeychain, never the
// settings or the diary. Its jobs are asynchronous, so answers come back through callbacks; tests
// put a double in its place.
#pragma once

#include <QString>
#include <functional>
#include <optional>

class Keyring {
  public:
    virtual ~Keyring() = default;
    // done(secret, available): the secret kept under key, none when there is none; available is
    // false when no keyring runs, and the secret must be asked for each time.
    virtual void read(const QString& key, std::function<void(std::optional<QString>, bool)> done) = 0;
    // done(stored): false when no keyring took it.
    virtual void write(const QString& key, const QString& secret, std::function<void(bool)> done) = 0;

    // The system's keyring unless a test set another.
    static Keyring& instance();
    static void setInstance(Keyring* keyring);
};
