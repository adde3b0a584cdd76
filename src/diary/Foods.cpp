#include "diary/Foods.h"

#include "store/Database.h"

namespace diary {

std::unique_ptr<store::Recordset> OpenFood(store::Database& db, qint32 ndb) {
    return db.openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = ?"), {ndb});
}

std::vector<FoodMatch> Foods::search(const QString& text) const {
    auto db = store::Database::open(databasePath_);
    auto rs = db->openRecordset(
        QStringLiteral("Select * from NutritionalInformation where Shrt_Desc Like '*' & [SearchText] & '*'"),
        {text}, store::Cursor::ForwardOnly);
    std::vector<FoodMatch> found;
    if (rs->eof()) return found;
    // Read as stored: the search runs on every Enter over the whole table.
    const int desc = rs->fieldIndex(QStringLiteral("Shrt_Desc"));
    const int ndb = rs->fieldIndex(QStringLiteral("NDB_No"));
    for (; !rs->eof(); rs->moveNext()) {
        const store::FieldValue name = rs->field(desc);
        found.push_back({QString::fromUtf8(name.text, name.length), qint32(rs->field(ndb).integer)});
    }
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

} // namespace diary
