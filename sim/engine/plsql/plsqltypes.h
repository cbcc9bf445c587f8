#pragma once
// PL/SQL's composite types as their declarations describe them: records,
// index-by tables, nested tables and VARRAYs (object types count as
// records). The block interpreter makes values of them; ALL_ARGUMENTS lists
// their fields and elements.

#include "engine/engine.h"
#include "engine/sql/sql.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vnsim {

struct PlsqlType;
using PlsqlTypePtr = std::shared_ptr<const PlsqlType>;

struct PlsqlType {
    enum Kind { Scalar, Boolean, Record, IndexBy, Nested, Varray };
    Kind kind = Scalar;
    std::string scalar;                                       // Scalar: its first word (NUMBER, VARCHAR2 ...)
    std::string length, precision, scale;                     // Scalar: the size as written
    bool charUsed = false;                                    // VARCHAR2(n CHAR)
    std::vector<std::pair<std::string, PlsqlTypePtr>> fields; // Record
    PlsqlTypePtr element;                                     // collections
    int64_t limit = 0;                                        // Varray
    // IndexBy: keyed by text (INDEX BY VARCHAR2(n)), the keys at most
    // keyLength bytes.
    bool textKeys = false;
    int64_t keyLength = 0;
    bool object = false;                                      // a schema-level object type
    bool rowtype = false;                                     // x%ROWTYPE: a record of a row's columns
    // A formal parameter's type: it has no size of its own (the actual
    // argument's applies), so CHAR is not CHAR(1) nor NUMBER(p,s) bounded.
    bool unsized = false;
    // Declared NOT NULL (or a subtype that is, as NATURALN): NULL is no
    // value of it.
    bool notNull = false;
    // Where a named type was declared: ALL_ARGUMENTS' TYPE_OWNER, TYPE_NAME
    // and TYPE_SUBNAME (a package's type: the package, then the type).
    std::string owner, name, subname;

    bool composite() const { return kind != Scalar && kind != Boolean; }
    bool collection() const { return kind == IndexBy || kind == Nested || kind == Varray; }
};

// Finds a type by its name as written (one to three parts); null when the
// name is no type.
using PlsqlTypeResolver = std::function<PlsqlTypePtr(const std::vector<std::string> &)>;

// What follows "TYPE name IS" (or a schema type's "AS"): RECORD (...),
// TABLE OF t [NOT NULL] [INDEX BY k], VARRAY (n) OF t, VARYING ARRAY (n) OF
// t, OBJECT (...), REF CURSOR ..., or another type. i is left after it.
PlsqlTypePtr parseTypeDefinition(const std::vector<Token> &t, size_t &i, const PlsqlTypeResolver &resolve);

// A type reference: scalar words with their size, BOOLEAN, a type's name,
// x%TYPE and x%ROWTYPE (taken as scalars). i is left after it.
PlsqlTypePtr parseTypeReference(const std::vector<Token> &t, size_t &i, const PlsqlTypeResolver &resolve);

// The elements of an index-by table keyed by text, in the keys' binary
// order, and the longest key its type takes (0: no limit).
struct TextKeyedElements {
    std::map<std::string, Value> elements;
    int64_t keyLength = 0;
};

// The elements of a table keyed by text, for writing: its own copy when
// another value shares them.
std::map<std::string, Value> &keyedForWrite(Value &table);

// A variable's value before anything is assigned: a record of NULL fields,
// an empty index-by table; a nested table or VARRAY is atomically NULL.
Value initialValue(const PlsqlType &type);

// An element of a collection of that type, as a new element starts.
Value elementValue(const PlsqlType &collection);

// A value shaped like v with nothing in it, as an OUT parameter starts.
Value emptyLike(const Value &v);

} // namespace vnsim
