// Every setting of the program, each with its type, default and bounds, over the one config file
// both programs read (QSettings "Glymora"/"Glymora"). A stored value outside its bounds is not
// used, and the reason is kept for the window and glymora-cli to show; changed() tells the
// window, the reports and the dialogs to follow a change while they run.
#pragma once

#include "base/Settings.h"

#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QSettings;

class Preferences : public QObject {
    Q_OBJECT
  public:
    enum class Kind { Text, Path, Date, Number, Choice };
    struct Key {
        QString name;
        Kind kind;
        QString fallback; // the default as the file would hold it; "" for a number: not used
        double min = 0;   // a number's bounds, in its unit
        double max = 0;
        QString unit;        // a number's unit as the file holds it
        QStringList choices; // a choice's values, as written back
    };
    // All keys, in the order the listing and the dialog show them.
    static const std::vector<Key>& keys();
    static const Key* key(const QString& name);

    // An empty fileName is the user's own config file.
    explicit Preferences(const QString& fileName = {}, QObject* parent = nullptr);
    ~Preferences() override;

    // The object the programs read; a test installs its own over a file of its own.
    static Preferences& instance();
    static void setInstance(Preferences* preferences); // nullptr: the user's again

    QString fileName() const;

    // The value as the file holds it; "" when the key is not set.
    QString stored(const QString& name) const;
    // Why the stored value is not in effect ("not a number", "outside 1 to 150 g/unit"); "" when
    // it is, or when nothing is stored.
    QString whyIgnored(const QString& name) const;
    // "InsulinPeak=nan: not a number", one for each stored key not in effect, unknown keys too.
    QStringList ignored() const;
    // The value in effect as the file would hold it: the stored one, or the default.
    QString effective(const QString& name) const;

    // Checks the values together with the stored ones and, when all pass, writes them at once; an
    // empty value removes its key. Returns "" when written, else "KEY=VALUE: reason" of the first
    // refused, and nothing is written.
    QString set(const QMap<QString, QString>& values);
    QString set(const QString& name, const QString& value) { return set({{name, value}}); }

    GlucoseOptions glucose() const;
    // The date of birth for the profile page; invalid when not set.
    QDate birthDate() const;
    settings::InsulinSettings insulin() const;
    QString databasePath() const { return effective(QStringLiteral("DeveloperDatabasePath")); }
    QString meterFile() const { return effective(QStringLiteral("DefaultMeterFile")); }
    QString pdfFolder() const { return effective(QStringLiteral("PdfFolder")); }

    // Reads the file again (another program may have written it); emits changed() when what it
    // holds differs from before.
    void reload();

  signals:
    void changed();

  private:
    // The reason, with the pending values standing in for the stored ones of their keys.
    QString fault(const QString& name, const QMap<QString, QString>& pending) const;
    QString lookup(const QString& name, const QMap<QString, QString>& pending) const;
    QMap<QString, QString> snapshot() const;

    std::unique_ptr<QSettings> store_;
    QMap<QString, QString> seen_;
};
