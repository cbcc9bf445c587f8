// The stored-program window's logic: the parameter tree from ALL_ARGUMENTS
// rows, the variable paths, the generated block, its binds and the listing
// after the run.
#include "../access/qtprint.h"
#include "sqltools/vnexecproc.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vn::execproc;

namespace
{

// Turns a UTF-8 literal into a QString, so the expectations holding kanji and kana compare as the
// same text the tree stores and builds.
QString u8Execproc(const char *s)
{
    return QString::fromUtf8(s);
}

// POSITION, SEQUENCE, ARGUMENT_NAME, DATA_TYPE, DEFAULT_VALUE, IN_OUT, DATA_LEVEL,
// DATA_LENGTH, DATA_PRECISION, DATA_SCALE, TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, CHAR_USED
TArgumentRow Row(const char *pos, const char *seq, const char *name, const char *type, const char *inOut,
                 const char *level = "0", const char *typeOwner = "", const char *typeName = "",
                 const char *typeSub = "", const char *length = "", const char *def = "")
{
    // Fills a TArgumentRow in the column order listed above, while DataPrecision, DataScale and
    // CharUsed keep their defaults. With the default arguments a row is a level-0 argument with no
    // type owner, no length and no default value.
    TArgumentRow r;
    r.Position = u8Execproc(pos);
    r.Sequence = u8Execproc(seq);
    r.ArgumentName = u8Execproc(name);
    r.DataType = u8Execproc(type);
    r.DefaultValue = u8Execproc(def);
    r.InOut = u8Execproc(inOut);
    r.DataLevel = u8Execproc(level);
    r.DataLength = u8Execproc(length);
    r.TypeOwner = u8Execproc(typeOwner);
    r.TypeName = u8Execproc(typeName);
    r.TypeSubname = u8Execproc(typeSub);
    return r;
}

// This is the identifier quoter handed to BuildBlock and CallName. It wraps the name in double
// quotes and escapes nothing, which is why every call and type name in the expected blocks appears
// as "KIT"."TAKE" and the like.
QString Quote(const QString &s)
{
    return u'"' + s + u'"';
}

// KIT.TAKE's rows as the server lists them: a record, a VARRAY, a BOOLEAN,
// a PL/SQL table, a number and a BOOLEAN out.
std::vector<TArgumentRow> TakeRows()
{
    // A DATA_LEVEL 1 row belongs to the nearest level-0 row above it. ID, NAME and HIRED are the
    // fields of R, the unnamed NUMBER is A's element, and the unnamed VARCHAR2 of length 30 is the
    // element of NAMES.
    return {Row("1", "1", "R", "PL/SQL RECORD", "IN/OUT", "0", "SCOTT", "KIT", "EMP_REC"),
            Row("1", "2", "ID", "NUMBER", "IN/OUT", "1"),
            Row("2", "3", "NAME", "VARCHAR2", "IN/OUT", "1", "", "", "", "20"),
            Row("3", "4", "HIRED", "DATE", "IN/OUT", "1"),
            Row("2", "5", "A", "VARRAY", "IN", "0", "SCOTT", "NUM_ARR"),
            Row("1", "6", "", "NUMBER", "IN", "1"),
            Row("3", "7", "FLAG", "PL/SQL BOOLEAN", "IN"),
            Row("4", "8", "NAMES", "PL/SQL TABLE", "IN/OUT", "0", "SCOTT", "KIT", "NAME_TAB"),
            Row("1", "9", "", "VARCHAR2", "IN/OUT", "1", "", "", "", "30"),
            Row("5", "10", "TOTAL", "NUMBER", "OUT"),
            Row("6", "11", "SEEN", "PL/SQL BOOLEAN", "OUT")};
}

// This is the collection lookup that Load calls for a VARRAY. SCOTT.NUM_ARR gets a limit of 3
// NUMBER elements, which is why A shows exactly A.1 to A.3; any other owner or name gets nullopt.
std::optional<TVarrayInfo> NumArr(const QString &owner, const QString &name)
{
    if (owner == u"SCOTT" && name == u"NUM_ARR")
        return TVarrayInfo{3, u"NUMBER"_qs};
    return std::nullopt;
}

} // namespace

TEST(ExecParamTree, NodesPathsAndImagesFromTheRows)
{
    TExecParamTree tree;
    // The tree is loaded as SCOTT, the owner of every type in the rows, so the type texts leave
    // the owner out.
    tree.Load(TakeRows(), u"SCOTT"_qs, NumArr);
    struct Expect {
        const char *bind, *display, *type, *typeText;
        int image;
    } expected[] = {
        {"0", "R", "PL/SQL RECORD", "KIT.EMP_REC", ImgInOut},
        {"0.ID", "R.ID", "NUMBER", "NUMBER", ImgInOut},
        {"0.NAME", "R.NAME", "VARCHAR2", "VARCHAR2(20)", ImgInOut},
        {"0.HIRED", "R.HIRED", "DATE", "DATE", ImgInOut},
        {"4", "A", "VARRAY", "NUM_ARR", ImgIn},
        {"4(1)", "A.1", "NUMBER", "", ImgIn},
        {"4(2)", "A.2", "NUMBER", "", ImgIn},
        {"4(3)", "A.3", "NUMBER", "", ImgIn},
        {"8", "FLAG", "PL/SQL BOOLEAN", "PL/SQL BOOLEAN", ImgIn},
        {"9", "NAMES", "PL/SQL TABLE", "KIT.NAME_TAB", ImgInOut},
        {"9(i)", "NAMES(i)", "VARCHAR2", "VARCHAR2(30)", ImgInOut},
        {"11", "TOTAL", "NUMBER", "NUMBER", ImgOut},
        {"12", "SEEN", "PL/SQL BOOLEAN", "PL/SQL BOOLEAN", ImgOut},
    };
    // The thirteen nodes come out parents first, each followed by its children. The bind path of a
    // top node is its AbsoluteIndex (R 0, A 4, FLAG 8, NAMES 9, TOTAL 11, SEEN 12). A record field
    // adds ".NAME", a VARRAY element adds its 1-based number in brackets, and the table element
    // adds "(i)". A DATA_LENGTH of 20 gives NAME the type text VARCHAR2(20), and the VARRAY
    // elements have no type text.
    const auto nodes = tree.DisplayOrder();
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        // AbsoluteIndex counts children too, so it matches the position in this flattened list.
        EXPECT_EQ(nodes[i]->AbsoluteIndex, int(i));
        EXPECT_EQ(GetBindPath(*nodes[i]), u8Execproc(expected[i].bind));
        EXPECT_EQ(GetDisplayPath(*nodes[i]), u8Execproc(expected[i].display));
        EXPECT_EQ(nodes[i]->DataType, u8Execproc(expected[i].type));
        EXPECT_EQ(nodes[i]->TypeText, u8Execproc(expected[i].typeText));
        EXPECT_EQ(nodes[i]->ImageIndex, expected[i].image);
    }
    // Another user's type is written with its owner.
    tree.Load(TakeRows(), u"OTHER"_qs, NumArr);
    // When another user loads the tree, the same record's type text gains its owner in front of
    // the package and type.
    EXPECT_EQ(tree.TopNodes()[0]->TypeText, u"SCOTT.KIT.EMP_REC"_qs);
}

// The Part's worked example: F (A IN NUMBER, B OUT VARCHAR2, C IN BOOLEAN)
// RETURN DATE with TRUE typed for C gives fourteen lines.
TEST(ExecParamTree, FunctionBlockOfTheWorkedExample)
{
    TExecParamTree tree;
    // The position-0 row is the function's result. None of the rows is a VARRAY, so no collection
    // lookup is passed.
    tree.Load({Row("0", "1", "", "DATE", "OUT"), Row("1", "2", "A", "NUMBER", "IN"),
               Row("2", "3", "B", "VARCHAR2", "OUT"), Row("3", "4", "C", "PL/SQL BOOLEAN", "IN")},
              u"SCOTT"_qs, nullptr);
    // Node 3 is C, the BOOLEAN; the text "true" becomes the TRUE initialiser of its local P3 in
    // the expected block.
    tree.DisplayOrder()[3]->Value = u"true"_qs;
    // A and B go straight to binds :1 and :2 and the result to :0, while C goes through the local
    // P3 and never appears as a bind in the call. After the call, P3 is written to bind :3 as 1, 0
    // or NULL.
    EXPECT_EQ(tree.BuildBlock(u"\"F\""_qs, false, Quote),
              (QStringList{u"DECLARE"_qs, u"  P3 BOOLEAN := TRUE;"_qs, u"BEGIN"_qs, u"  :0 := \"F\""_qs, u"  ("_qs,
                           u"    :1,"_qs, u"    :2,"_qs, u"    P3"_qs, u"  );"_qs,
                           u"  IF P3 IS NULL THEN :3 := NULL;"_qs, u"  ELSIF P3 THEN :3 := 1;"_qs,
                           u"  ELSIF NOT P3 THEN :3 := 0;"_qs, u"  END IF;"_qs, u"END;"_qs}));
    // The unnamed position-0 row shows with ImgResult, not the ImgOut that TakeRows' OUT rows get.
    EXPECT_EQ(tree.DisplayOrder()[0]->ImageIndex, ImgResult);
    // A debug run switches the debugger off right after the call.
    const QStringList debug = tree.BuildBlock(u"\"F\""_qs, true, Quote);
    // Entry 8 is the "  );" that closes the call, so the debug line sits at 9 and the block grows
    // from fourteen lines to fifteen.
    EXPECT_EQ(debug[9], u"  DBMS_DEBUG.DEBUG_OFF;"_qs);
    EXPECT_EQ(debug.size(), 15);
}

// An overloaded sub-program gets its scalars through locals of their
// declared types, so that the server picks the overload by the argument
// types and not by the text binds; the function result stays a bind.
TEST(ExecParamTree, OverloadedCallPassesTypedLocals)
{
    TExecParamTree tree;
    // D's DATA_LENGTH of 3 gives the local type CHAR(3), while B has no length and is declared as
    // VARCHAR2(32767).
    tree.Load({Row("0", "1", "", "VARCHAR2", "OUT"), Row("1", "2", "A", "NUMBER", "IN"),
               Row("2", "3", "B", "VARCHAR2", "IN/OUT"), Row("3", "4", "C", "DATE", "OUT"),
               Row("4", "5", "D", "CHAR", "IN", "0", "", "", "", "3")},
              u"SCOTT"_qs, nullptr);
    // Node 1 is A; giving it a value leaves the shape of either block unchanged.
    tree.DisplayOrder()[1]->Value = u"7"_qs;
    const QStringList plain = tree.BuildBlock(u"\"K\".\"F\""_qs, false, Quote);
    EXPECT_EQ(plain[0], u"BEGIN"_qs); // nothing declared without overloads
    // The last argument asks for the overloaded form. IN and IN/OUT arguments (P1, P2, P4) are
    // copied in from their binds before the call, and IN/OUT and OUT arguments (P2, P3) are copied
    // back after it.
    EXPECT_EQ(tree.BuildBlock(u"\"K\".\"F\""_qs, false, Quote, true),
              (QStringList{u"DECLARE"_qs, u"  P1 NUMBER;"_qs, u"  P2 VARCHAR2(32767);"_qs, u"  P3 DATE;"_qs,
                           u"  P4 CHAR(3);"_qs, u"BEGIN"_qs, u"  P1 := :1;"_qs, u"  P2 := :2;"_qs,
                           u"  P4 := :4;"_qs, u"  :0 := \"K\".\"F\""_qs, u"  ("_qs, u"    P1,"_qs, u"    P2,"_qs,
                           u"    P3,"_qs, u"    P4"_qs, u"  );"_qs, u"  :2 := P2;"_qs, u"  :3 := P3;"_qs,
                           u"END;"_qs}));
}

TEST(ExecParamTree, ProcedureBlockWithRecordVarrayBooleanAndTable)
{
    TExecParamTree tree;
    tree.Load(TakeRows(), u"SCOTT"_qs, NumArr);
    // The indexes follow the display order of the first test: 1 R.ID, 2 R.NAME, 5 A.1, 7 A.3, 8
    // FLAG, 10 NAMES(i). A.2 at 6 and R.HIRED at 3 stay empty.
    auto nodes = tree.DisplayOrder();
    nodes[1]->Value = u"41"_qs;
    nodes[2]->Value = u8Execproc("O'Brien 様");
    nodes[5]->Value = u"10"_qs;
    nodes[7]->Value = u"30"_qs;
    nodes[8]->Value = u"1"_qs;
    nodes[10]->Value = u8Execproc("最初");
    // The package's owner equals the current user, so the owner is left out of the call name; the
    // next check shows that another current user gets it in front.
    const QString call = CallName(u"SCOTT"_qs, u"KIT"_qs, u"TAKE"_qs, u"SCOTT"_qs, Quote);
    EXPECT_EQ(call, u"\"KIT\".\"TAKE\""_qs);
    EXPECT_EQ(CallName(u"SCOTT"_qs, u"KIT"_qs, u"TAKE"_qs, u"SYSTEM"_qs, Quote), u"\"SCOTT\".\"KIT\".\"TAKE\""_qs);
    // The record, the table and the BOOLEANs become locals named P plus their bind number, and the
    // VARRAY becomes A4. A4 is built with as many zeros as its limit of 3 and then filled from :5
    // to :7. The table's single element, index 1, is filled from :10, and TOTAL, a plain NUMBER
    // OUT, is the one argument passed as a bind in the call.
    EXPECT_EQ(tree.BuildBlock(call, false, Quote).join(u'\n'),
              u8Execproc("DECLARE\n"
                 "  P0 \"KIT\".\"EMP_REC\";\n"
                 "  A4 \"NUM_ARR\" := \"NUM_ARR\"(\n"
                 "    0,\n"
                 "    0,\n"
                 "    0\n"
                 "  );\n"
                 "  P8 BOOLEAN := TRUE;\n"
                 "  P9 \"KIT\".\"NAME_TAB\";\n"
                 "  P12 BOOLEAN;\n"
                 "BEGIN\n"
                 "  P0.ID := :1;\n"
                 "  P0.NAME := :2;\n"
                 "  A4(1) := :5;\n"
                 "  A4(2) := :6;\n"
                 "  A4(3) := :7;\n"
                 "  P9(1) := :10;\n"
                 "  \"KIT\".\"TAKE\"\n"
                 "  (\n"
                 "    P0,\n"
                 "    A4,\n"
                 "    P8,\n"
                 "    P9,\n"
                 "    :11,\n"
                 "    P12\n"
                 "  );\n"
                 "  :1 := P0.ID;\n"
                 "  :2 := P0.NAME;\n"
                 "  :3 := P0.HIRED;\n"
                 "  IF P8 IS NULL THEN :8 := NULL;\n"
                 "  ELSIF P8 THEN :8 := 1;\n"
                 "  ELSIF NOT P8 THEN :8 := 0;\n"
                 "  END IF;\n"
                 "  :10 := P9(1);\n"
                 "  IF P12 IS NULL THEN :12 := NULL;\n"
                 "  ELSIF P12 THEN :12 := 1;\n"
                 "  ELSIF NOT P12 THEN :12 := 0;\n"
                 "  END IF;\n"
                 "END;"));
    // Every value is a bind: the name with its quote never becomes SQL text.
    QStringList names;
    // Collects each bind as name, direction, type and value; the record, VARRAY and table nodes 0,
    // 4 and 9 have no bind of their own.
    for (const TExecBind &b : tree.Binds())
        names << b.Name + u'/' + QString::number(b.Dir) + u'/' + QString::number(b.Type) + u'/' +
                     (b.Null ? u"null"_qs : b.Value);
    // Direction here is 0 for IN, 1 for OUT and 2 for IN/OUT. Type is 2 for the DATE, 0 for the
    // BOOLEAN binds 8 and 12, and 1 otherwise. A node left empty goes as null, and values with
    // quotes or non-ASCII text pass through unchanged.
    EXPECT_EQ(names, (QStringList{u"1/2/1/41"_qs, u8Execproc("2/2/1/O'Brien 様"), u"3/2/2/null"_qs, u"5/0/1/10"_qs,
                                  u"6/0/1/null"_qs, u"7/0/1/30"_qs, u"8/0/0/0"_qs, u8Execproc("10/2/1/最初"),
                                  u"11/1/1/null"_qs, u"12/1/0/null"_qs}));
}

TEST(ExecParamTree, ResultLinesAfterTheRun)
{
    TExecParamTree tree;
    tree.Load(TakeRows(), u"SCOTT"_qs, NumArr);
    // These are the values read back after the run, keyed by bind name without the colon; an empty
    // QString is what the listing shows as "(null)".
    const std::map<QString, QString> after = {{u"1"_qs, u"42"_qs},     {u"2"_qs, u8Execproc("山田様")}, {u"3"_qs, QString()},
                                              {u"5"_qs, u"10"_qs},     {u"6"_qs, QString()},    {u"7"_qs, u"30"_qs},
                                              {u"8"_qs, u"1"_qs},      {u"10"_qs, u"x"_qs},     {u"11"_qs, u"-40"_qs},
                                              {u"12"_qs, u"0"_qs}};
    // Returns nullopt for any name missing from the map; every leaf bind here has an entry.
    const QStringList lines = tree.ResultLines([&](const QString &name) -> std::optional<QString> {
        auto f = after.find(name);
        if (f == after.end())
            return std::nullopt;
        return f->second;
    });
    // There is one line per leaf: the display path, " : " and the value. An empty value shows as
    // "(null)", and the BOOLEAN binds turn 1 into TRUE and 0 into FALSE; R, A and NAMES get no
    // line of their own.
    EXPECT_EQ(lines, (QStringList{u"R.ID : 42"_qs, u8Execproc("R.NAME : 山田様"), u"R.HIRED : (null)"_qs, u"A.1 : 10"_qs,
                                  u"A.2 : (null)"_qs, u"A.3 : 30"_qs, u"FLAG : TRUE"_qs, u"NAMES(i) : x"_qs,
                                  u"TOTAL : -40"_qs, u"SEEN : FALSE"_qs}));
}

TEST(ExecParamTree, OverloadNumbersAndParameterQueries)
{
    // Equal names sit next to each other. A name that appears once gets 0, and each copy of a
    // repeated name gets its 1-based place among them, so F, F gives 1, 2 and H, H, H gives 1, 2,
    // 3.
    const QStringList entries = {u"F"_qs, u"F"_qs, u"G"_qs, u"H"_qs, u"H"_qs, u"H"_qs};
    const int expected[] = {1, 2, 0, 1, 2, 3};
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(OverloadNumber(entries, i), expected[i]) << i;
    // With the package flag and overload 2, the query reads the type columns and filters by
    // PACKAGE_NAME, OBJECT_NAME and OVERLOAD. The owner, the names and the overload go in as the
    // binds :OWNER, :NAME, :SUBNAME and :OVERLOAD.
    EXPECT_EQ(ParameterQuery(100200, true, 2),
              u"SELECT POSITION, SEQUENCE, ARGUMENT_NAME, DATA_TYPE, DEFAULT_VALUE, IN_OUT, DATA_LEVEL, DATA_LENGTH, "
              "DATA_PRECISION, DATA_SCALE, TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, CHAR_USED FROM ALL_ARGUMENTS WHERE "
              "OWNER = :OWNER AND PACKAGE_NAME = :NAME AND OBJECT_NAME = :SUBNAME AND SEQUENCE > 0 AND OVERLOAD = "
              ":OVERLOAD ORDER BY SEQUENCE"_qs);
    // This call selects ' ' in place of the four type columns and matches a stand-alone
    // sub-program, whose PACKAGE_NAME is null or its own name, with no OVERLOAD filter.
    EXPECT_EQ(ParameterQuery(73000, false, 0),
              u"SELECT POSITION, SEQUENCE, ARGUMENT_NAME, DATA_TYPE, DEFAULT_VALUE, IN_OUT, DATA_LEVEL, DATA_LENGTH, "
              "DATA_PRECISION, DATA_SCALE, ' ', ' ', ' ', ' ' FROM ALL_ARGUMENTS WHERE OWNER = :OWNER AND "
              "(PACKAGE_NAME IS NULL OR PACKAGE_NAME = OBJECT_NAME) AND OBJECT_NAME = :NAME AND SEQUENCE > 0 ORDER "
              "BY SEQUENCE"_qs);
}
