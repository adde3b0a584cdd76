#include "diary/Foods.h"

#include "store/Database.h"

#include <QRegularExpression>
#include <algorithm>

namespace diary {

std::unique_ptr<store::Recordset> OpenFood(store::Database& db, qint32 ndb) {
    return db.openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = ?"), {ndb});
}

namespace {

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Letters, digits and every byte of a UTF-8 sequence belong to a word.
bool IsWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

bool EndsWord(const char* text, int length, int at) {
    return at >= length || !IsWordByte(text[at]);
}

// A typed word as LIKE reads it: literal pieces (? any one character) between its *s.
using Pattern = QList<QByteArray>;

bool PieceAt(const char* text, int length, int at, const QByteArray& piece) {
    if (at + piece.size() > length) return false;
    for (qsizetype i = 0; i < piece.size(); ++i)
        if (piece[i] != '?' && Fold(text[at + i]) != Fold(piece[i])) return false;
    return true;
}

// Whether the pattern matches the text from at on, case-blind in ASCII as LIKE is; wordEnd asks
// for a word boundary after the match too. Each middle piece is taken at its first place, which
// leaves the most room for the rest, so this is linear in the text for each piece.
bool MatchesAt(const char* text, int length, int at, const Pattern& pattern, bool wordEnd) {
    if (!PieceAt(text, length, at, pattern.front())) return false;
    int next = at + int(pattern.front().size());
    if (pattern.size() == 1) return !wordEnd || EndsWord(text, length, next);
    for (qsizetype i = 1; i + 1 < pattern.size(); ++i) {
        while (next <= length && !PieceAt(text, length, next, pattern[i]))
            ++next;
        if (next > length) return false;
        next += int(pattern[i].size());
    }
    const QByteArray& last = pattern.back();
    if (last.isEmpty()) return true; // a closing * reaches the end of a word anyway
    for (; next + last.size() <= length; ++next)
        if (PieceAt(text, length, next, last) &&
            (!wordEnd || EndsWord(text, length, next + int(last.size()))))
            return true;
    return false;
}

bool HoldsWholeWord(const char* text, int length, const Pattern& pattern) {
    for (int at = 0; at < length; ++at)
        if ((at == 0 || !IsWordByte(text[at - 1])) && MatchesAt(text, length, at, pattern, true)) return true;
    return false;
}

struct Ranked {
    FoodMatch match;
    bool own = false;         // the user's food or a recipe
    bool startsFirst = false; // the description starts with the first word
    int wholeWords = 0;
};

bool Better(const Ranked& a, const Ranked& b) {
    if (a.own != b.own) return a.own;
    if (a.startsFirst != b.startsFirst) return a.startsFirst;
    if (a.wholeWords != b.wholeWords) return a.wholeWords > b.wholeWords;
    if (a.match.shortDesc.size() != b.match.shortDesc.size())
        return a.match.shortDesc.size() < b.match.shortDesc.size();
    if (const int order = a.match.shortDesc.compare(b.match.shortDesc)) return order < 0;
    return a.match.ndb < b.match.ndb;
}

} // namespace

std::vector<FoodMatch> Foods::search(const QString& text) const {
    static const QRegularExpression between(QStringLiteral("[\\s,]+"));
    QStringList words = text.split(between, Qt::SkipEmptyParts);
    if (words.isEmpty()) words << QString(); // no word: every food, as an empty pattern gives
    QString select =
        QStringLiteral("Select NDB_No, Shrt_Desc, Recipe from NutritionalInformation where Shrt_Desc Like "
                       "'*' & [Word1] & '*'");
    for (qsizetype i = 1; i < words.size(); ++i)
        select += QStringLiteral(" and Shrt_Desc Like '*' & [Word%1] & '*'").arg(i + 1);
    const store::Params params(words.begin(), words.end());
    std::vector<Pattern> patterns;
    for (const QString& word : words)
        patterns.push_back(word.toUtf8().split('*'));

    auto db = store::Database::open(databasePath_);
    auto rs = db->openRecordset(select, params, store::Cursor::ForwardOnly);
    std::vector<Ranked> ranked;
    // Read and ranked as stored: the search runs on every Enter over the whole table.
    for (; !rs->eof(); rs->moveNext()) {
        const store::FieldValue name = rs->field(1);
        Ranked r;
        r.match = {QString::fromUtf8(name.text, name.length), qint32(rs->field(0).integer)};
        r.own = r.match.ndb < FirstSeededFood || rs->field(2).integer != 0;
        r.startsFirst = MatchesAt(name.text, name.length, 0, patterns.front(), false);
        for (const Pattern& pattern : patterns)
            r.wholeWords += HoldsWholeWord(name.text, name.length, pattern) ? 1 : 0;
        ranked.push_back(std::move(r));
    }
    std::sort(ranked.begin(), ranked.end(), Better);
    std::vector<FoodMatch> found;
    found.reserve(ranked.size());
    for (Ranked& r : ranked)
        found.push_back(std::move(r.match));
    return found;
}

std::optional<double> Foods::carbohydrate(qint32 ndb) const {
    auto db = store::Database::open(databasePath_);
    auto rs = OpenFood(*db, ndb);
    if (rs->eof()) return std::nullopt;
    const QVariant value = rs->value(QStringLiteral("Carbohydrt"));
    return value.isValid() ? value.toDouble() : 0.0;
}

std::vector<QString> Foods::nutrientColumns() const {
    auto db = store::Database::open(databasePath_);
    return NutrientColumns(*db);
}

qint32 Foods::add(const NewFood& food) const {
    auto db = store::Database::open(databasePath_);
    return AddFood(*db, food);
}

std::optional<qint32> StoredLoggedCarbohydrateFood(store::Database& db) {
    auto found = db.openRecordset(
        QStringLiteral("Select NDB_No from NutritionalInformation where Shrt_Desc = ? order by NDB_No"),
        {LoggedCarbohydrateFood});
    if (found->eof()) return std::nullopt;
    return found->value(0).toInt();
}

qint32 LoggedCarbohydrateFoodKey(store::Database& db) {
    if (const std::optional<qint32> stored = StoredLoggedCarbohydrateFood(db)) return *stored;
    auto least = db.openRecordset(QStringLiteral("Min(NDB)"));
    const qint32 key = least->eof() || !least->value(0).isValid() ? -1 : least->value(0).toInt() - 1;
    auto food =
        db.openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
    food->addNew();
    food->setValue(QStringLiteral("NDB_No"), key);
    food->setValue(QStringLiteral("Shrt_Desc"), LoggedCarbohydrateFood);
    food->setValue(QStringLiteral("Carbohydrt"), 100.0);
    food->setValue(QStringLiteral("Energ_Kcal"), 400.0);
    food->setValue(QStringLiteral("Tot_Lipid"), 0.0);
    food->setValue(QStringLiteral("Protein"), 0.0);
    food->setValue(QStringLiteral("Recipe"), 0);
    food->setValue(QStringLiteral("Ingredient"), 1);
    food->update();
    return key;
}

} // namespace diary
