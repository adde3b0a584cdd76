// Tokenizer and translator of the Jet dialect.
#include "store/JetSql.h"

#include <QHash>

namespace store::detail {
namespace {

// Word is a bare keyword or name, told apart only in translation. End closes each token list.
enum class Kind { Word, Bracket, String, Number, Param, Op, End };

// The text of a Bracket or String has lost its delimiters, and doubled quotes in a String are
// single again, so both must be quoted anew when written out.
struct Token {
    Kind kind;
    QString text; // a name, a text's content, or the operator
};

bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Splits the whole statement before anything is translated, so a syntax error found here throws
// before any SQL is built. Numbers are tried before words: a word may hold digits but cannot start
// with one.
std::vector<Token> Tokenize(const QString& s) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            // An exponent is taken only with a digit in it: "2E-3" is one number, while "2E" stops
            // before the E and is refused below.
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-'))) ++k;
                if (k < n && s[k].isDigit()) {
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
            // "12abc" stops at j = 2 and is reported as near '12a', rather than split into a
            // number and a name.
            if (j < n && IsWordChar(s[j]))
                throw DbError(
                    QStringLiteral("Syntax error in statement near '%1'.").arg(s.mid(i, j - i + 1)));
            tokens.push_back({Kind::Number, s.mid(i, j - i)});
            i = j;
        } else if (IsWordChar(c)) {
            qsizetype j = i;
            while (j < n && IsWordChar(s[j]))
                ++j;
            tokens.push_back({Kind::Word, s.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('[')) {
            // The name ends at the first ']', as there is no escape for one. Blanks inside are
            // kept; they count only in the test for an empty name.
            const qsizetype close = s.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) throw DbError(QStringLiteral("Syntax error in statement: a '[' is not closed."));
            const QString name = s.mid(i + 1, close - i - 1);
            if (name.trimmed().isEmpty())
                throw DbError(QStringLiteral("Syntax error in statement: empty '[]'."));
            tokens.push_back({Kind::Bracket, name});
            i = close + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n) throw DbError(QStringLiteral("Syntax error in statement: a text is not closed."));
                // A doubled delimiter stands for one: 'it''s' becomes it's. The other kind of
                // quote is an ordinary character here.
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            tokens.push_back({Kind::String, text});
            i = j + 1;
        } else if (c == QLatin1Char('?')) {
            tokens.push_back({Kind::Param, QStringLiteral("?")});
            ++i;
        } else {
            // Two-character operators must win over their first character, or "<=" would come out
            // as "< =", which SQLite does not accept.
            static const char* const pairs[] = {"<>", "<=", ">=", "!=", "==", "||"};
            QString op(c);
            for (const char* p : pairs)
                if (i + 1 < n && s[i] == QLatin1Char(p[0]) && s[i + 1] == QLatin1Char(p[1]))
                    op = QString::fromLatin1(p);
            // Without ';' outside a text, the translation stays a single statement.
            if (op == QLatin1String(";") || op == QLatin1String("`"))
                throw DbError(QStringLiteral("Syntax error in statement: unexpected '%1'.").arg(op));
            tokens.push_back({Kind::Op, op});
            i += op.size();
        }
    }
    // The closing End lets the code look one token ahead without a bounds check of its own.
    tokens.push_back({Kind::End, {}});
    return tokens;
}

// Only bare words match, so a name in brackets such as [Select] is never taken for a keyword.
bool Is(const Token& t, const char* word) {
    return t.kind == Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
bool IsOp(const Token& t, const char* op) {
    return t.kind == Kind::Op && t.text == QLatin1String(op);
}

QString QuoteName(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString QuoteText(const QString& text) {
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The length passed is in UTF-8 bytes, not characters. SQLite ignores case here.
bool IsKeyword(const QString& word) {
    const QByteArray utf8 = word.toUtf8();
    return sqlite3_keyword_check(utf8.constData(), int(utf8.size())) != 0;
}

// Whether a word after prev stands where a name can stand (not where a keyword such as the
// WHEN of a CASE or the DESC of an ORDER BY term would).
bool NamePosition(const Token* prev) {
    if (!prev) return true;
    // A ')' ends an operand, so what follows it is left as a keyword, like the DESC in "ORDER BY
    // f(x) DESC".
    if (prev->kind == Kind::Op) return prev->text != QLatin1String(")");
    if (prev->kind != Kind::Word) return false;
    static const char* const leads[] = {"SELECT", "WHERE", "BY",   "AND",      "OR",   "NOT",
                                        "ON",     "SET",   "FROM", "DISTINCT", "LIKE", "BETWEEN",
                                        "IS",     "IN",    "WHEN", "THEN",     "ELSE", "HAVING",
                                        "AS",     "JOIN",  "INTO", "UPDATE",   "TABLE"};
    for (const char* w : leads)
        if (Is(*prev, w)) return true;
    return false;
}

// Turns tokens into SQLite's SQL, one statement per object, since parameter numbers run on across
// all calls of translate, the nested ones for LIKE patterns included. It holds references only:
// the tokens and the schema must outlive it.
class Translator {
  public:
    Translator(const std::vector<Token>& tokens, const SchemaInfo& schema) : t_(tokens), schema_(schema) {}

    // Translates tokens [from, to) and appends the result to out.
    void translate(size_t from, size_t to, QString& out) {
        for (size_t i = from; i < to; ++i) {
            const Token& tok = t_[i];
            // Taken from the whole list, not from the range, so the first token of a range still
            // sees what stands before it.
            const Token* prev = i > 0 ? &t_[i - 1] : nullptr;
            switch (tok.kind) {
            case Kind::End:
                break;
            case Kind::Number:
                put(out, tok.text);
                break;
            case Kind::String:
                // Written with single quotes whichever kind the statement used, because SQLite
                // reads double quotes as a name first.
                put(out, QuoteText(tok.text));
                break;
            case Kind::Param:
                put(out, parameter(QString()));
                break;
            case Kind::Bracket:
                // Brackets hold either a name or a parameter, and the schema decides: [Units]
                // becomes "Units" when the file has such a name, while an unknown [From date]
                // becomes a numbered parameter. A parameter named like a column is therefore read
                // as the column.
                put(out,
                    schema_.names.contains(tok.text.toLower()) ? QuoteName(tok.text) : parameter(tok.text));
                break;
            case Kind::Op:
                // In Jet & joins texts; in SQLite it is a bitwise and.
                if (tok.text == QLatin1String("&"))
                    put(out, QStringLiteral("||"));
                else if (tok.text == QLatin1String("#"))
                    throw DbError(
                        QStringLiteral("Date literals (#...#) are not supported; use Cdate('dd/mm/yyyy')."));
                else
                    put(out, tok.text);
                break;
            case Kind::Word:
                // The order of the tests matters: t_[i + 2] is read only once t_[i + 1] is known
                // to be "*", so at least End follows it.
                if (i == 0 && Is(tok, "DELETE") && IsOp(t_[i + 1], "*") && Is(t_[i + 2], "FROM")) {
                    put(out, QStringLiteral("DELETE"));
                    ++i; // the "*"
                } else if (Is(tok, "LIKE")) {
                    put(out, QStringLiteral("LIKE"));
                    // The pattern's end must be known first, as the helper's call has to close
                    // before a following AND. LIKE ? & '*' AND ... becomes LIKE
                    // glymora_like_pattern(?1 || '*') ESCAPE '\' AND ...
                    const size_t end = patternEnd(i + 1, to);
                    QString pattern;
                    translate(i + 1, end, pattern);
                    put(out, QString::fromLatin1(kLikeFunction) + QLatin1Char('(') + pattern +
                                 QStringLiteral(") ESCAPE '\\'"));
                    // The loop's ++i then lands on the first token after the pattern.
                    i = end - 1;
                } else if (IsKeyword(tok.text) && schema_.names.contains(tok.text.toLower()) &&
                           NamePosition(prev)) {
                    put(out, QuoteName(tok.text));
                } else {
                    put(out, tok.text);
                }
                break;
            }
        }
    }

    // Entry k names parameter ?k+1; a plain "?" is entered as "?".
    QStringList parameters;

  private:
    // The blank between pieces keeps neighbours apart: two minus signs stay "- -" and do not start
    // an SQL comment. SQLite accepts the blanks this puts around the dot of a qualified name.
    static void put(QString& out, const QString& piece) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += piece;
    }

    // A name used again, in whatever case, shares its first number, while each plain "?" takes a
    // new one: [Low], ?, [low] gives ?1, ?2, ?1 with two entries in parameters.
    QString parameter(const QString& name) {
        if (!name.isEmpty()) {
            for (int k = 0; k < parameters.size(); ++k)
                if (parameters[k].compare(name, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("?%1").arg(k + 1);
        }
        parameters << (name.isEmpty() ? QStringLiteral("?") : name);
        return QStringLiteral("?%1").arg(parameters.size());
    }

    // A LIKE pattern: operands joined by & (or ||), each a text, number, parameter, name,
    // qualified name, call or parenthesised expression.
    size_t patternEnd(size_t i, size_t to) {
        // Each turn takes one operand and goes on only after a joining operator, so a trailing &
        // fails on the next turn. In 'a' & t.Name AND ... the result is the index of AND.
        for (;;) {
            if (i >= to) throw DbError(QStringLiteral("Syntax error in statement: LIKE needs a pattern."));
            const Token& tok = t_[i];
            if (tok.kind == Kind::Op && tok.text == QLatin1String("(")) {
                i = closing(i, to) + 1;
            } else if (tok.kind == Kind::Word || tok.kind == Kind::Bracket) {
                ++i;
                while (i + 1 < to && IsOp(t_[i], ".") &&
                       (t_[i + 1].kind == Kind::Word || t_[i + 1].kind == Kind::Bracket))
                    i += 2;
                if (i < to && IsOp(t_[i], "(")) i = closing(i, to) + 1;
            } else if (tok.kind == Kind::String || tok.kind == Kind::Number || tok.kind == Kind::Param) {
                ++i;
            } else {
                throw DbError(QStringLiteral("Syntax error in statement: LIKE needs a pattern."));
            }
            if (i < to && (IsOp(t_[i], "&") || IsOp(t_[i], "||"))) {
                ++i;
                continue;
            }
            return i;
        }
    }

    // The token at open must be a "(", which brings depth to 1; the ")" that returns it to 0 is
    // the match. Parentheses within texts do not count, being part of String tokens.
    size_t closing(size_t open, size_t to) {
        int depth = 0;
        for (size_t i = open; i < to; ++i) {
            if (IsOp(t_[i], "("))
                ++depth;
            else if (IsOp(t_[i], ")") && --depth == 0)
                return i;
        }
        throw DbError(QStringLiteral("Syntax error in statement: a '(' is not closed."));
    }

    const std::vector<Token>& t_;
    const SchemaInfo& schema_;
};

// An ORDER BY inside parentheses, as in a subquery, does not order the outer rows and so is passed
// over.
bool HasTopLevelOrderBy(const std::vector<Token>& t, size_t from) {
    int depth = 0;
    for (size_t i = from; i + 1 < t.size(); ++i) {
        if (IsOp(t[i], "("))
            ++depth;
        else if (IsOp(t[i], ")"))
            --depth;
        else if (depth == 0 && Is(t[i], "ORDER") && Is(t[i + 1], "BY"))
            return true;
    }
    return false;
}

} // namespace

// Two forms of "Select * from" are rebuilt, for a table and for a view with a fixed order; other
// statements are translated token by token. Throws DbError for what it cannot read.
Translation TranslateJet(const QString& statement, const SchemaInfo& schema) {
    const std::vector<Token> t = Tokenize(statement);
    // A blank statement leaves only End.
    if (t.size() == 1) throw DbError(QStringLiteral("The statement is empty."));
    Translator tr(t, schema);
    Translation result;
    QString out;

    // "Select * from <name>" followed by nothing, a where clause or an order.
    const bool selectAll = t.size() >= 5 && Is(t[0], "SELECT") && IsOp(t[1], "*") && Is(t[2], "FROM") &&
                           (t[3].kind == Kind::Word || t[3].kind == Kind::Bracket) &&
                           (t[4].kind == Kind::End || Is(t[4], "WHERE") || Is(t[4], "ORDER"));
    // The rowid goes in as an extra first column, so each row carries its key. For "Select * from
    // Meals" this gives SELECT "Meals".rowid, * FROM "Meals". Only this branch sets baseTable.
    if (selectAll && schema.table(t[3].text)) {
        const QString name = QuoteName(schema.table(t[3].text)->name);
        out = QStringLiteral("SELECT ") + name + QStringLiteral(".rowid, * FROM ") + name;
        tr.translate(4, t.size(), out);
        result.baseTable = schema.table(t[3].text)->name;
    } else if (selectAll && schema.isView(t[3].text) && FindOrderedView(t[3].text)) {
        const OrderedView* view = FindOrderedView(t[3].text);
        // The select with the keys becomes a subquery, so the order can use the keys while the
        // outer select returns only the view's own columns.
        out = QStringLiteral("SELECT %1 FROM (%2) AS %3")
                  .arg(QString::fromLatin1(view->columns), QString::fromLatin1(view->source),
                       QuoteName(QString::fromLatin1(view->name)));
        tr.translate(4, t.size(), out);
        // After the statement's own ORDER BY the view's order only breaks ties; without one it is
        // the whole order. It must come after the translated rest, since a where clause may
        // precede it.
        out += (HasTopLevelOrderBy(t, 4) ? QStringLiteral(", ") : QStringLiteral(" ORDER BY ")) +
               QString::fromLatin1(view->order);
    } else {
        tr.translate(0, t.size(), out);
    }
    result.sql = out.toStdString();
    result.parameters = tr.parameters;
    return result;
}

} // namespace store::detail
