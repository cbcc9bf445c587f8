// The identifiers a unit declares, as the debugger's identifier list gives
// them: parameters, variables and constants of every declarative part.
#include "engine/plsql/plsql.h"

#include <sqlite3.h>

#include <algorithm>

namespace vnsim {

std::vector<std::string> declaredIdentifiers(const std::string &text)
{
    std::vector<std::string> out;
    std::vector<Token> t;
    try {
        t = lex(text);
    } catch (const OraError &) {
        return out;
    }
    auto add = [&](const Token &k) {
        if ((k.kind == Token::Ident || k.kind == Token::QIdent) &&
            std::find(out.begin(), out.end(), k.text) == out.end())
            out.push_back(k.text);
    };
    auto kw = [&](size_t i, const char *w) { return i < t.size() && t[i].kind == Token::Ident && t[i].text == w; };
    auto op = [&](size_t i, const char *o) { return i < t.size() && t[i].kind == Token::Op && t[i].text == o; };
    auto skipStatement = [&](size_t i) {
        int depth = 0;
        for (; i < t.size() && t[i].kind != Token::End; ++i) {
            if (op(i, "("))
                ++depth;
            else if (op(i, ")"))
                --depth;
            else if (depth <= 0 && op(i, ";"))
                return i;
        }
        return i;
    };
    bool declaring = false; // inside a declarative part, at the start of a declaration
    for (size_t i = 0; i < t.size() && t[i].kind != Token::End; ++i) {
        if (kw(i, "PROCEDURE") || kw(i, "FUNCTION")) {
            size_t k = i + 2;
            // The parameters: the first name of each item of the list.
            if (op(k, "(")) {
                int depth = 0;
                bool item = true;
                for (; k < t.size() && t[k].kind != Token::End; ++k) {
                    if (op(k, "(")) {
                        if (++depth == 1) {
                            item = true;
                            continue;
                        }
                    } else if (op(k, ")")) {
                        if (--depth == 0)
                            break;
                    } else if (depth == 1 && op(k, ",")) {
                        item = true;
                        continue;
                    }
                    if (item && depth == 1)
                        add(t[k]);
                    item = false;
                }
            }
            // To IS/AS (a body follows) or ';' (a declaration only).
            while (k < t.size() && t[k].kind != Token::End && !kw(k, "IS") && !kw(k, "AS") && !op(k, ";"))
                ++k;
            declaring = kw(k, "IS") || kw(k, "AS");
            i = k;
            continue;
        }
        if (kw(i, "DECLARE") || (kw(i, "PACKAGE") && (kw(i + 2, "IS") || kw(i + 2, "AS") || kw(i + 3, "IS") ||
                                                        kw(i + 3, "AS")))) {
            while (i < t.size() && !kw(i, "IS") && !kw(i, "AS") && !kw(i, "DECLARE"))
                ++i;
            declaring = true;
            continue;
        }
        if (!declaring)
            continue;
        if (kw(i, "BEGIN") || kw(i, "END")) {
            declaring = false;
            continue;
        }
        if (kw(i, "TYPE") || kw(i, "SUBTYPE") || kw(i, "CURSOR") || kw(i, "PRAGMA")) {
            i = skipStatement(i);
            continue;
        }
        add(t[i]);
        i = skipStatement(i);
    }
    return out;
}

namespace {

// vn_idl_identifiers(owner, name, type): the unit's identifiers, each
// closed by a double quote.
void idlIdentifiers(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt *st = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, "SELECT text FROM \"vn$source\" WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY line",
                           -1, &st, nullptr) == SQLITE_OK) {
        for (int i = 0; i < 3; ++i)
            sqlite3_bind_value(st, i + 1, argv[i]);
        while (sqlite3_step(st) == SQLITE_ROW)
            if (const unsigned char *l = sqlite3_column_text(st, 0))
                text += reinterpret_cast<const char *>(l);
    }
    sqlite3_finalize(st);
    std::string piece;
    for (const std::string &n : declaredIdentifiers(text))
        piece += n + "\"";
    if (piece.empty())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, piece.c_str(), int(piece.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerIdentifierFunction(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "vn_idl_identifiers", 3, SQLITE_UTF8, nullptr, idlIdentifiers, nullptr,
                               nullptr, nullptr);
}

} // namespace vnsim
