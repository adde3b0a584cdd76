// The food table as the meal and food dialogs use it: the description search, one food's row and
// its carbohydrate, the nutrient columns, and adding a food under a new key.
#pragma once

#include "diary/NewFood.h"
#include "store/Database.h" // OpenFood's callers read the row it gives

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace diary {

struct FoodMatch {
    QString shortDesc; // as stored
    qint32 ndb = 0;
};

// The smallest number of the seeded food table; the foods a user adds count down from below it.
inline constexpr qint32 FirstSeededFood = 1001;

// The NutritionalInformation row of a food; an empty set when no food has the number.
std::unique_ptr<store::Recordset> OpenFood(store::Database& db, qint32 ndb);

class Foods {
  public:
    explicit Foods(QString databasePath) : databasePath_(std::move(databasePath)) {}

    // The foods whose description holds every word of text (words part at blanks and commas), in
    // any order, case-blind. * and ? in a word are wildcards; every other character, quotes and %
    // included, is itself. Best first: the user's own foods and recipes, then descriptions that
    // start with the first word, then those holding more words whole, then shorter ones.
    std::vector<FoodMatch> search(const QString& text) const;
    // Grams of carbohydrate per 100 g of the food (a Null counts 0); nothing when no food has
    // the number.
    std::optional<double> carbohydrate(qint32 ndb) const;
    std::vector<QString> nutrientColumns() const;
    // Stores the food under the next key below the smallest (see AddFood); returns the key.
    qint32 add(const NewFood& food) const;

  private:
    QString databasePath_;
};

// The food that carbohydrate logged without its foods becomes (a sensor app's entry, a treatment
// received from a server): 100 g of carbohydrate in 100 g.
inline const QString LoggedCarbohydrateFood = QStringLiteral("Logged carbohydrate");
// Its key in the diary; none when it was never added.
std::optional<qint32> StoredLoggedCarbohydrateFood(store::Database& db);
// Its key, added below the smallest food key (as the user's own foods are) when it is missing.
qint32 LoggedCarbohydrateFoodKey(store::Database& db);

} // namespace diary
