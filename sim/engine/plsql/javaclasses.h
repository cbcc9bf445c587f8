#pragma once
// The JAVA CLASS objects a JAVA SOURCE defines: each class or interface it
// declares, inner ones named Outer$Inner, in the source's package
// ("com/acme/Hello"). Kept in vn$objects and vn$javaclasses (ALL_JAVA_CLASSES).

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace vnsim {

struct JavaClassInfo {
    std::string name;          // with the package path: "com/acme/Hello$Inner"
    std::string kind;          // CLASS or INTERFACE
    std::string accessibility; // PUBLIC, PROTECTED, PRIVATE or "" (package)
    std::string super;         // "java/lang/Object" unless it extends another
    std::string outer;         // the enclosing class of an inner one
    bool isAbstract = false, isFinal = false, isStatic = false;
};

// The classes a Java source text declares, in order of appearance.
std::vector<JavaClassInfo> javaClassesOf(const std::string &source);

// The class a compiled class file defines, read from its constant pool and
// access flags; nothing when the bytes are no well-formed class file.
std::optional<JavaClassInfo> javaClassOfFile(const std::string &bytes);

// Records one class loaded from a class file (no source): its object, status
// and attributes; an existing class of that name keeps its object id.
void storeLoadedJavaClass(sqlite3 *db, const std::string &owner, const JavaClassInfo &c, bool valid);

// Creates, keeps or drops owner's JAVA CLASS objects so that they are those
// of the source `sourceName` (none when `source` is empty: the source went);
// `valid`: compiled (VALID) or only loaded (INVALID).
void syncJavaClasses(sqlite3 *db, const std::string &owner, const std::string &sourceName,
                     const std::string &source, bool valid);

// The catalogue table of the classes' attributes.
void ensureJavaClassCatalogue(sqlite3 *db);

} // namespace vnsim
