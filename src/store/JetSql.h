// The Jet dialect of the program's statements, turned into SQLite by a small tokenizer.
#pragma once

#include "store/Internal.h"

#include <QString>
#include <QStringList>
#include <string>

namespace store::detail {

struct Translation {
    std::string sql;        // the SQLite text
    QStringList parameters; // one entry per bound parameter (?1, ?2 ...): its name or "?"
    QString baseTable;      // set when result column 0 is that table's rowid (an updatable set)
};

// Rules: [name] and names that are SQLite keywords (When, Desc) become quoted identifiers
// when they name a table, view or column; a [name] that names none of them is a parameter, as
// is "?". "Delete * from" loses its "*", "&" concatenates, "..." is a text. A LIKE pattern goes
// through glymora_like_pattern(), so * and ? are its wildcards and %, _ are plain characters,
// whether they come from the statement or from a bound text.
// "Select * from" one table reads the rowid too; "Select * from" an ordered saved query keeps
// that query's row order under an added where clause.
Translation TranslateJet(const QString& statement, const SchemaInfo& schema);

} // namespace store::detail
