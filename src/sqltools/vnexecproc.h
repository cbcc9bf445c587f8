#pragma once

// The stored-program window's logic, without its widgets: the parameter
// tree read from ALL_ARGUMENTS, the variable paths of its nodes, the
// anonymous block that calls the program with numbered binds, the binds it
// needs and the parameter lines listed after the run.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn
{

namespace execproc
{

// Images of the parameter nodes: the return value and the three directions.
enum ParamImage { ImgResult = 79, ImgIn = 80, ImgOut = 81, ImgInOut = 82 };

struct TExecParamNode
{
    QString Text;          // argument, field or element name; "RESULT"; "1".."n" of a VARRAY
    QString DataType;      // sub-item 0
    QString Value;         // sub-item 1
    QString TypeText;      // sub-item 2: the declared type text
    bool HasTypeText = false;
    int ImageIndex = ImgIn;
    int AbsoluteIndex = 0;
    TExecParamNode *Parent = nullptr;
    std::vector<std::unique_ptr<TExecParamNode>> Children;

    bool IsComposite() const; // PL/SQL RECORD, PL/SQL TABLE, TABLE or VARRAY
};

// One row of the parameter query, its columns as texts (empty for NULL).
struct TArgumentRow
{
    QString Position, Sequence, ArgumentName, DataType, DefaultValue, InOut, DataLevel, DataLength,
        DataPrecision, DataScale, TypeOwner, TypeName, TypeSubname, CharUsed;
};

// UPPER_BOUND and ELEM_TYPE_NAME of a VARRAY type, when ALL_COLL_TYPES has it.
struct TVarrayInfo
{
    int UpperBound = 0;
    QString ElemTypeName;
};
using TVarrayLookup =
    std::function<std::optional<TVarrayInfo>(const QString &owner, const QString &name)>;

// The parameter query: "SELECT POSITION, SEQUENCE, ..." for a package's
// sub-program (with the overload condition when overload > 0) or a
// stand-alone program.
QString ParameterQuery(int serverVersion, bool subProgram, int overload);
inline const char *const kSubProgramQuery =
    "SELECT OBJECT_NAME, OVERLOAD FROM ALL_ARGUMENTS WHERE OWNER = :OWNER AND PACKAGE_NAME = :NAME "
    "GROUP BY OBJECT_NAME, OVERLOAD ORDER BY OBJECT_NAME";
inline const char *const kVarrayQuery =
    "SELECT UPPER_BOUND, ELEM_TYPE_NAME FROM ALL_COLL_TYPES WHERE OWNER = :OWNER AND TYPE_NAME = :NAME";

// The overload number of the selected entry of the sub-program list: 0 when
// its name is there once, else its place among the entries of that name.
int OverloadNumber(const QStringList &entries, int selected);

// A single bind of the block.
struct TExecBind
{
    enum Kind { Integer, String, Date, Raw };
    enum Direction { In, Out, InOut, Return };
    QString Name; // the node's absolute index
    Kind Type = String;
    Direction Dir = In;
    int Size = 0;  // strings
    QString Value; // as typed
    bool Null = true;
};

class TExecParamTree
{
public:
    // Builds the tree from the rows in SEQUENCE order; loginUser decides
    // whether a type's owner is written; varray gives a VARRAY's elements.
    void Load(const std::vector<TArgumentRow> &rows, const QString &loginUser,
              const TVarrayLookup &varray);

    const std::vector<std::unique_ptr<TExecParamNode>> &TopNodes() const { return top_; }
    // Every node in display order (the absolute index is the place here).
    std::vector<TExecParamNode *> DisplayOrder() const;

    // The block's lines. callName is the program's name as the call writes
    // it (quoted); quote quotes the names of declared types. An overloaded
    // sub-program (`overloaded`) gets its scalar arguments through local
    // variables of their declared types: numbers are bound as text, and a
    // text actual would make the server choose a VARCHAR2 overload.
    QStringList BuildBlock(const QString &callName, bool debug,
                           const std::function<QString(const QString &)> &quote,
                           bool overloaded = false) const;
    // The binds the block needs, in display order.
    std::vector<TExecBind> Binds() const;
    // "【 実行後パラメータ値 】"'s lines: valueOf gives a bind's value after
    // the run (nullopt when the block has no such bind, a null QString for
    // NULL).
    QStringList ResultLines(const std::function<std::optional<QString>(const QString &)> &valueOf) const;

private:
    std::vector<std::unique_ptr<TExecParamNode>> top_;
};

QString GetBindPath(const TExecParamNode &node);
QString GetDisplayPath(const TExecParamNode &node);

// The program's name in the call: owner (when not the logged-on user),
// program and sub-program, each quoted.
QString CallName(const QString &owner, const QString &name, const QString &subProgram,
                 const QString &loginUser, const std::function<QString(const QString &)> &quote);

} // namespace execproc

} // namespace vn
