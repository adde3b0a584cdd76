// A keyring for the tests: secrets in memory, or none running at all.
#pragma once

#include "app/Keyring.h"

#include <QMap>

class FakeKeyring : public Keyring {
  public:
    // Registers itself as the Keyring instance, so it has to outlive the code under test that uses
    // it.
    explicit FakeKeyring(bool running = true) : running(running) { Keyring::setInstance(this); }
    ~FakeKeyring() override { Keyring::setInstance(nullptr); }

    void read(const QString& key, std::function<void(std::optional<QString>, bool)> done) override {
        // A missing key and a stopped keyring both give nullopt; the second argument tells them
        // apart. done runs before read returns.
        done(running && secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt,
             running);
    }
    void write(const QString& key, const QString& secret, std::function<void(bool)> done) override {
        if (running) secrets.insert(key, secret);
        done(running);
    }

    bool running;
    QMap<QString, QString> secrets;
};
