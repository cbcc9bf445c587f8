// Java classes and resources loaded from server files through a directory
// object: CREATE [OR REPLACE] [AND RESOLVE|COMPILE] JAVA CLASS|RESOURCE ...
// USING BFILE (directory, 'file'). Nothing runs; the class file's name,
// super class and flags are recorded, a resource only as an object.
#include "engine/catalog/ddlrunner.h"
#include "engine/plsql/javaclasses.h"

#include <fstream>
#include <sstream>

namespace vnsim {

std::string DdlRunner::readBfile(const std::string &dir, const std::string &file)
{
    auto path = db().rows("SELECT view_text FROM \"vn$objects\" WHERE owner = 'SYS' AND name = ?1 AND "
                          "type = 'DIRECTORY'",
                          {dir});
    if (path.empty())
        throw OraError(22285, "ORA-22285: non-existent directory or file for FILEOPEN operation");
    if (s_.user() != "SYS" && !s_.objectGranted(ObjectRef{"SYS", dir, "DIRECTORY"}, "READ"))
        throw OraError(22286, "ORA-22286: insufficient privileges on file or directory to perform FILEOPEN "
                              "operation");
    // The file lies in the directory itself: a name that climbs out of it
    // or into another folder is no file of the directory.
    std::string parts = file;
    for (char &c : parts)
        if (c == '\\')
            c = '/';
    const bool escapes = parts.empty() || parts[0] == '/' || parts == ".." || parts.rfind("../", 0) == 0 ||
                         parts.find("/../") != std::string::npos ||
                         (parts.size() >= 3 && parts.compare(parts.size() - 3, 3, "/..") == 0);
    if (escapes)
        throw OraError(22285, "ORA-22285: non-existent directory or file for FILEOPEN operation");
    std::string full = path[0][0];
    if (!full.empty() && full.back() != '/')
        full += '/';
    std::ifstream in(full + file, std::ios::binary);
    if (!in)
        throw OraError(22288, "ORA-22288: file or LOB operation FILEOPEN failed\nNo such file or directory");
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void DdlRunner::createJava(bool replace, bool compile)
{
    std::string what;
    if (acceptKw("CLASS"))
        what = "CLASS";
    else if (acceptKw("RESOURCE"))
        what = "RESOURCE";
    else
        fail(isKw("SOURCE") ? 3001 : 901); // a source goes to the stored code's DDL
    std::string owner = s_.currentSchema();
    std::string resource;
    if (what == "RESOURCE") {
        expectKw("NAMED");
        // Java names are long and carry slashes and dots: no 30-byte limit.
        auto javaName = [&] {
            if (cur().kind != Token::Ident && cur().kind != Token::QIdent)
                fail(cur().kind == Token::End ? 921 : 903);
            return t_[p_++].text;
        };
        resource = javaName();
        if (acceptOp(".")) {
            owner = resource;
            resource = javaName();
        }
    } else if (acceptKw("SCHEMA")) {
        owner = name();
    }
    expectKw("USING");
    expectKw("BFILE");
    expectOp("(");
    const std::string dir = name();
    expectOp(",");
    if (cur().kind != Token::String)
        fail(1780);
    const std::string file = t_[p_++].text;
    expectOp(")");
    end();
    s_.ddl([&] {
        requireCreate(owner, "PROCEDURE");
        if (db().rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1 AND is_role = 0", {owner}).empty())
            throw oraError(1435);
        const std::string bytes = readBfile(dir, file);
        if (what == "RESOURCE") {
            // OR REPLACE keeps the resource's object id and its grants.
            auto kind = db().rows("SELECT type FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type LIKE "
                                  "'JAVA%'",
                                  {owner, resource});
            if (!kind.empty() && (!replace || kind[0][0] != "JAVA RESOURCE"))
                throw oraError(955);
            if (kind.empty())
                newObject(owner, resource, "JAVA RESOURCE");
            return;
        }
        auto info = javaClassOfFile(bytes);
        if (!info)
            throw OraError(29545, "ORA-29545: badly formed class: " + file);
        ensureJavaClassCatalogue(s_.db());
        auto had = db().rows("SELECT coalesce(source_name, '') FROM \"vn$javaclasses\" WHERE owner = ?1 AND "
                             "name = ?2",
                             {owner, info->name});
        if (!had.empty() && !had[0][0].empty())
            throw OraError(29533, "ORA-29533: attempt to overwrite class or resource " + info->name +
                                      " while defining or compiling " + owner + "." + had[0][0]);
        if (!had.empty() && !replace)
            throw oraError(955);
        // Loaded without AND RESOLVE (or COMPILE) a class waits for its
        // references to be resolved.
        storeLoadedJavaClass(s_.db(), owner, *info, compile);
    });
}

} // namespace vnsim
