/*
 * Holds a fixed table of keys and reads their values as text from a QSettings store, checking them
 * again on each read instead of caching a verdict. A getter takes the stored text if it passes its
 * key's rules and the key's default otherwise, then converts it to a number, date or option.
 * Writing goes the other way: set() checks the whole batch through the same fault() that reading
 * uses, stores one standard spelling, syncs, and lets reload() compare snapshots to decide whether
 * changed() is emitted.
 */
#include "base/Preferences.h"

#include "base/Clock.h"
#include "base/Dates.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>

namespace {

using Kind = Preferences::Kind;

const QString Peak = QStringLiteral("InsulinPeak");
const QString Duration = QStringLiteral("InsulinDuration");
// insulin() pairs these by position with meal-type codes 1 to 4, so the order must stay as it is.
const char* const RatioKeys[] = {"CarbRatioBreakfast", "CarbRatioLunch", "CarbRatioDinner", "CarbRatioSnack"};
constexpr int MaxTextLength = 50;

Preferences::Key Plain(const QString& name, Kind kind, const QString& fallback = {}) {
    return {name, kind, fallback, 0, 0, {}, {}};
}

Preferences::Key Bounded(const QString& name, double min, double max, const QString& unit,
                         const QString& fallback = {}) {
    return {name, Kind::Number, fallback, min, max, unit, {}};
}

std::vector<Preferences::Key> MakeKeys() {
    std::vector<Preferences::Key> keys = {
        {"Units", Kind::Choice, "mmol/L", 0, 0, {}, {"mmol/L", "mg/dL"}},
        {"Targets",
         Kind::Choice,
         "type 1 and 2",
         0,
         0,
         {},
         {"type 1 and 2", "older or high risk", "pregnancy"}},
        Plain("ReportName", Kind::Text),
        Plain("BirthDate", Kind::Date),
    };
    // No default is given for the ratios, so an unset one stays absent instead of becoming a
    // number.
    for (const char* ratio : RatioKeys)
        keys.push_back(Bounded(ratio, 1, 150, "g/unit"));
    keys.push_back(Bounded("CorrectionFactor", 0.2, 20, "mmol/L per unit"));
    keys.push_back(Bounded("TargetLevel", 4, 10, "mmol/L"));
    // The two defaults must themselves pass the pair rule in fault(): 75 * 2 = 150 is below 5 * 60
    // = 300.
    keys.push_back(Bounded(Peak, 30, 180, "minutes", "75"));
    keys.push_back(Bounded(Duration, 2, 8, "hours", "5"));
    keys.push_back(
        Plain("PdfFolder", Kind::Path, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    keys.push_back(Plain("DeveloperDatabasePath", Kind::Path,
                         QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             "/Glymora/Nutrition.mdb"));
    keys.push_back(Plain("DefaultMeterFile", Kind::Path, QDir::homePath() + "/meter.csv"));
    // The window's last Nightscout server; its secret is the keyring's, never a setting.
    keys.push_back(Plain("Nightscout/Url", Kind::Path));
    keys.push_back({"Nightscout/Token", Kind::Choice, "false", 0, 0, {}, {"false", "true"}});
    return keys;
}

// Case, blanks and hyphens do not matter: "Older or high-risk" is "older or high risk".
QString Folded(const QString& text) {
    // simplified() runs last because a hyphen turned into a blank can leave double blanks, which
    // it collapses.
    return text.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')).simplified();
}

// The index among the key's choices of a spelling of one, -1 when none.
int ChoiceIndex(const Preferences::Key& key, const QString& text) {
    const QString folded = Folded(text);
    for (int i = 0; i < key.choices.size(); ++i)
        if (folded == Folded(key.choices[i])) return i;
    // Two more accepted spellings for this key. The indexes returned must follow the order of its
    // choices in MakeKeys(), which glucose() also switches on.
    if (key.name == QLatin1String("Targets")) {
        if (folded == QLatin1String("type 1 and type 2")) return 0;
        if (folded == QLatin1String("pregnancy type 1")) return 2;
    }
    return -1;
}

std::optional<double> Number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<QDate> Day(const QString& text) {
    const auto date = values::ParseDate(text.trimmed());
    // A text that carries a time of day other than midnight is refused, not cut down to its date.
    if (!date || date->time() != QTime(0, 0)) return std::nullopt;
    return date->date();
}

QString NumberText(double v) {
    // Ten significant digits keep binary noise out of the text: 0.2 prints as "0.2".
    return QString::number(v, 'g', 10);
}

// What is wrong with the text as the key's value on its own; "" when nothing.
QString ValueFault(const Preferences::Key& key, const QString& text) {
    switch (key.kind) {
    case Kind::Number: {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) return QStringLiteral("not a number");
        if (!std::isfinite(v)) return QStringLiteral("not a finite number");
        // Both bounds are allowed values: a ratio of 1 or 150 passes, 150.5 does not.
        if (v < key.min || v > key.max)
            return QStringLiteral("outside %1 to %2 %3")
                .arg(NumberText(key.min), NumberText(key.max), key.unit);
        return {};
    }
    case Kind::Choice:
        if (ChoiceIndex(key, text) < 0)
            return QStringLiteral("not one of ") + key.choices.join(QStringLiteral(", "));
        return {};
    case Kind::Date: {
        const std::optional<QDate> day = Day(text);
        if (!day) return QStringLiteral("not a date (dd/mm/yyyy)");
        if (day->year() < 1900 || *day > Clock::today())
            return QStringLiteral("not a day from 1900 to today");
        return {};
    }
    case Kind::Text:
        if (text.size() > MaxTextLength)
            return QStringLiteral("longer than %1 characters").arg(MaxTextLength);
        return {};
    case Kind::Path:
        return {};
    }
    return {};
}

Preferences* installed = nullptr;

} // namespace

const std::vector<Preferences::Key>& Preferences::keys() {
    // Built once, on first use, and never changed afterwards, so the pointers key() hands out stay
    // valid while the program runs.
    static const std::vector<Key> all = MakeKeys();
    return all;
}

const Preferences::Key* Preferences::key(const QString& name) {
    for (const Key& k : keys())
        if (k.name == name) return &k;
    return nullptr;
}

Preferences::Preferences(const QString& fileName, QObject* parent)
    : QObject(parent),
      store_(fileName.isEmpty()
                 ? std::make_unique<QSettings>(QStringLiteral("Glymora"), QStringLiteral("Glymora"))
                 : std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {
    // The baseline for reload(): only what differs from the contents at construction counts as a
    // change.
    seen_ = snapshot();
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the full
// type to delete it.
Preferences::~Preferences() = default;

Preferences& Preferences::instance() {
    // The user's own object is created only when this is first reached with nothing installed. An
    // installed one is not owned, so it must outlive its use here.
    if (installed) return *installed;
    static Preferences user;
    return user;
}

void Preferences::setInstance(Preferences* preferences) {
    installed = preferences;
}

QString Preferences::fileName() const {
    return store_->fileName();
}

QString Preferences::stored(const QString& name) const {
    return store_->value(name).toString();
}

QString Preferences::lookup(const QString& name, const QMap<QString, QString>& pending) const {
    const auto it = pending.find(name);
    // A pending empty text still wins over the stored one, so a key about to be removed is judged
    // as unset.
    return it != pending.end() ? *it : stored(name);
}

QString Preferences::fault(const QString& name, const QMap<QString, QString>& pending) const {
    const Key* k = key(name);
    if (!k) return QStringLiteral("unknown key");
    const QString text = lookup(name, pending);
    // Empty means not set, which is never a fault; ValueFault() would call an empty number "not a
    // number".
    if (text.isEmpty()) return {};
    if (QString own = ValueFault(*k, text); !own.isEmpty()) return own;
    if (name != Peak && name != Duration) return {};
    // The curve's formula needs the peak before half the duration; a pair that is not is not
    // used at all, since either value alone would give a curve the user did not set.
    auto value = [&](const QString& n) {
        const Key* pk = key(n);
        const QString t = lookup(n, pending);
        return Number(t.isEmpty() || !ValueFault(*pk, t).isEmpty() ? pk->fallback : t).value_or(0);
    };
    const double peak = value(Peak);
    const double hours = value(Duration);
    // Minutes on both sides, and equality fails: a peak of 90 with 3 hours gives 180 < 180. If
    // both are stored, both then report the fault and both fall back.
    if (peak * 2 < hours * 60) return {};
    return QStringLiteral("the peak (%1 minutes) must be under half the duration (%2 hours)")
        .arg(NumberText(peak), NumberText(hours));
}

QString Preferences::whyIgnored(const QString& name) const {
    return fault(name, {});
}

QStringList Preferences::ignored() const {
    QStringList out;
    QStringList names;
    for (const Key& k : keys())
        names << k.name;
    // Stored names outside the table go last; fault() answers "unknown key" for them.
    for (const QString& stored : store_->allKeys())
        if (!names.contains(stored)) names << stored;
    for (const QString& name : names)
        if (const QString why = whyIgnored(name); !why.isEmpty())
            out << name + QLatin1Char('=') + stored(name) + QStringLiteral(": ") + why;
    return out;
}

QString Preferences::effective(const QString& name) const {
    const Key* k = key(name);
    if (!k) return {};
    const QString text = stored(name);
    // A default is returned without a check, so each one in the table has to be valid.
    if (text.isEmpty() || !whyIgnored(name).isEmpty()) return k->fallback;
    return text;
}

QString Preferences::set(const QMap<QString, QString>& values) {
    QMap<QString, QString> written;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Key* k = key(it.key());
        const QString text = k && k->kind == Kind::Path ? *it : it->trimmed();
        // Judged against the whole batch, so a pair can move together: over the defaults, peak 160
        // alone fails (320 < 300), but with duration 6 it passes (320 < 360). Returning here also
        // guarantees that k is not null below.
        if (const QString why = k ? fault(it.key(), values) : QStringLiteral("unknown key"); !why.isEmpty())
            return it.key() + QLatin1Char('=') + *it + QStringLiteral(": ") + why;
        // Empty goes first because the conversions below dereference their results, which only a
        // checked, non-empty text guarantees. They store the standard form: "75.0" becomes "75",
        // "Older or high-risk" becomes "older or high risk".
        if (text.isEmpty() || k->kind == Kind::Text || k->kind == Kind::Path)
            written[it.key()] = text;
        else if (k->kind == Kind::Number)
            written[it.key()] = NumberText(*Number(text));
        else if (k->kind == Kind::Choice)
            written[it.key()] = k->choices[ChoiceIndex(*k, text)];
        else
            written[it.key()] = Day(text)->toString(QStringLiteral("dd/MM/yyyy"));
    }
    // Starts only after every value has passed, so a refusal leaves the store untouched.
    for (auto it = written.begin(); it != written.end(); ++it) {
        if (it->isEmpty())
            store_->remove(it.key());
        else
            store_->setValue(it.key(), *it);
    }
    // QSettings holds writes back; syncing first makes status() reflect the actual write. On an
    // error changed() is not emitted.
    store_->sync();
    if (store_->status() != QSettings::NoError)
        return QStringLiteral("The settings file %1 could not be written.").arg(fileName());
    reload();
    return {};
}

void Preferences::reload() {
    store_->sync();
    QMap<QString, QString> now = snapshot();
    if (now == seen_) return;
    // Updated before the signal, so a slot that calls reload() finds nothing new and does not emit
    // again.
    seen_ = std::move(now);
    emit changed();
}

QMap<QString, QString> Preferences::snapshot() const {
    QMap<QString, QString> out;
    // Unknown keys are included, so a change to one of them also counts.
    for (const QString& name : store_->allKeys())
        out[name] = stored(name);
    return out;
}

GlucoseOptions Preferences::glucose() const {
    GlucoseOptions options;
    if (effective(QStringLiteral("Units")) == QLatin1String("mg/dL")) options.units = GlucoseUnit::MgPerDl;
    const Key* targets = key(QStringLiteral("Targets"));
    // Cases follow the order of the key's choices; index 0 keeps the default group already in
    // options.
    switch (ChoiceIndex(*targets, effective(targets->name))) {
    case 1:
        options.targets = TargetGroup::OlderOrHighRisk;
        break;
    case 2:
        options.targets = TargetGroup::PregnancyType1;
        break;
    default:
        break;
    }
    options.name = effective(QStringLiteral("ReportName")).trimmed();
    return options;
}

QDate Preferences::birthDate() const {
    // An unset birth date has no default, so the empty text ends as an invalid QDate.
    return Day(effective(QStringLiteral("BirthDate"))).value_or(QDate());
}

settings::InsulinSettings Preferences::insulin() const {
    settings::InsulinSettings out;
    // Records why a stored value is refused and still returns the default's number, if there is
    // one, so the caller gets usable figures along with the warning.
    auto number = [&](const QString& name) -> std::optional<double> {
        const QString why = whyIgnored(name);
        if (!why.isEmpty())
            out.ignored << name + QLatin1Char('=') + stored(name) + QStringLiteral(": ") + why;
        return Number(effective(name));
    };
    out.peakMinutes = number(Peak).value_or(out.peakMinutes);
    // The file holds hours and the struct minutes, so the fallback is divided first and the result
    // multiplied: 5 becomes 300.
    out.durationMinutes = number(Duration).value_or(out.durationMinutes / 60) * 60;
    // The index is the meal-type code itself, so element 0 stays empty.
    for (int type = 1; type <= 4; ++type)
        out.carbRatio[size_t(type)] = number(QLatin1String(RatioKeys[type - 1]));
    out.correctionFactor = number(QStringLiteral("CorrectionFactor"));
    out.targetLevel = number(QStringLiteral("TargetLevel"));
    return out;
}
