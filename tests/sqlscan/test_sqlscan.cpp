// Where SQL text holds literals, quoted names and comments, and the rules
// that must look past them: a query's own ORDER BY and its final ";".
#include "sqlscan/vnsqlscan.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace vn::sqlscan;

namespace
{

// The pieces other than code, each as its kind's letter and its text:
// L literal, N quoted name, C line comment, B block comment.
QString describe(const QString &text)
{
    QStringList out;
    qsizetype at = 0;
    for (const TPiece &p : Pieces(text)) {
        // The pieces cover the text in order.
        EXPECT_EQ(p.start, at) << text.toStdString();
        EXPECT_LT(p.start, p.end) << text.toStdString();
        at = p.end;
        static const char kinds[] = {' ', 'L', 'N', 'C', 'B'};
        if (p.kind != TPieceKind::Code)
            out << QChar(kinds[int(p.kind)]) + u':' + text.mid(p.start, p.end - p.start);
    }
    EXPECT_EQ(at, text.size()) << text.toStdString();
    return out.join(u" | ");
}

struct PieceCase
{
    const char *name;
    const char *text;
    const char *pieces;
};

void PrintTo(const PieceCase &c, std::ostream *os)
{
    *os << c.name;
}

class SqlPieces : public ::testing::TestWithParam<PieceCase>
{
};

TEST_P(SqlPieces, FindsLiteralsNamesAndComments)
{
    const PieceCase &c = GetParam();
    EXPECT_EQ(describe(QString::fromUtf8(c.text)).toStdString(), std::string(c.pieces));
}

const PieceCase pieceCases[] = {
    {"plain_literal", "SELECT 'a' FROM T", "L:'a'"},
    {"doubled_quote", "'it''s' x 'y'", "L:'it''s' | L:'y'"},
    {"apostrophe_in_line_comment", "SELECT -- the user's note\n'a\tb' FROM DUAL",
     "C:-- the user's note | L:'a\tb'"},
    {"apostrophe_in_block_comment", "/* don't */ 'v'", "B:/* don't */ | L:'v'"},
    {"apostrophe_in_quoted_name", "SELECT 1 \"O'Brien\", 'x' FROM T", "N:\"O'Brien\" | L:'x'"},
    {"q_quote_brackets", "q'[it's]' 'y'", "L:q'[it's]' | L:'y'"},
    {"nq_quote_braces", "NQ'{a'b}' c", "L:NQ'{a'b}'"},
    {"q_quote_own_delimiter", "q'!a'!' z", "L:q'!a'!'"},
    {"national_literal", "n'z' 1", "L:n'z'"},
    {"prefix_glued_to_a_name", "xq'a' 1", "L:'a'"},
    {"white_space_is_no_delimiter", "q' x' 1", "L:' x'"},
    {"comment_marks_inside_a_name", "\"a-- b\" -- c", "N:\"a-- b\" | C:-- c"},
    {"line_comment_ends_at_cr", "'--x' --y\r\nz", "L:'--x' | C:--y"},
    {"open_literal_runs_to_the_end", "SELECT 'open", "L:'open"},
    {"open_comment_runs_to_the_end", "a /* open", "B:/* open"},
    {"japanese_text", "SELECT '日本\t語' \"名前\" FROM T", "L:'日本\t語' | N:\"名前\""},
    {"no_pieces", "SELECT 1 FROM DUAL", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, SqlPieces, ::testing::ValuesIn(pieceCases),
                         [](const ::testing::TestParamInfo<PieceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(OwnOrderBy, OnlyTheQuerysOwnClauseInAnyCase)
{
    const struct
    {
        const char *text;
        const char *from; // the text from the clause on; nullptr: none
    } cases[] = {
        {"SELECT * FROM T ORDER BY 1", "ORDER BY 1"},
        {"select * from t order by 1", "order by 1"},
        {"select * from t Order\n  By x", "Order\n  By x"},
        {"SELECT * FROM T CONNECT BY PRIOR ID = P ORDER SIBLINGS BY N", "ORDER SIBLINGS BY N"},
        {"SELECT * FROM T WHERE X IN (SELECT Y FROM U ORDER BY 1) ORDER BY 2", "ORDER BY 2"},
        {"SELECT ROW_NUMBER() OVER (ORDER BY ID) R FROM T", nullptr},
        {"SELECT * FROM (SELECT * FROM T ORDER BY 1)", nullptr},
        {"WITH Q AS (SELECT * FROM T ORDER BY 1) SELECT * FROM Q", nullptr},
        {"SELECT 'ORDER BY' FROM T", nullptr},
        {"SELECT q'[) ORDER BY (]' FROM T", nullptr},
        {"SELECT * FROM T -- ORDER BY 1", nullptr},
        {"SELECT * FROM T /* order by 1 */", nullptr},
        {"SELECT 1 \"ORDER BY\" FROM T", nullptr},
        {"SELECT ORDER_NO BY_X FROM T", nullptr},
        {"SELECT * FROM T ORDER", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const qsizetype at = OwnOrderByAt(text);
        if (!c.from)
            EXPECT_EQ(at, -1);
        else
            EXPECT_EQ(text.mid(at).toStdString(), std::string(c.from));
    }
}

TEST(FinalSemicolon, OnlyTheStatementsOwnGoes)
{
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"SELECT 1 FROM DUAL;", "SELECT 1 FROM DUAL"},
        {"SELECT 1 FROM DUAL ;  \n", "SELECT 1 FROM DUAL"},
        {"SELECT 1 FROM DUAL;\r\n", "SELECT 1 FROM DUAL"},
        {"SELECT 1 FROM DUAL; -- done", "SELECT 1 FROM DUAL -- done"},
        {"SELECT 1 FROM DUAL; /* done */\n", "SELECT 1 FROM DUAL /* done */"},
        {"SELECT 1 FROM DUAL;;", "SELECT 1 FROM DUAL;"},
        {"SELECT ';' FROM DUAL", "SELECT ';' FROM DUAL"},
        {"SELECT 1 \"a;\" FROM DUAL\n", "SELECT 1 \"a;\" FROM DUAL"},
        {"SELECT 1 FROM DUAL -- ;", "SELECT 1 FROM DUAL -- ;"},
        {"SELECT 'open;  ", "SELECT 'open;  "},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithoutFinalSemicolon(QString::fromUtf8(c.text)).toStdString(),
                  std::string(c.expected));
    }
}

TEST(LineCommentAtTheEnd, WhatFollowsOnTheLineWouldBeComment)
{
    EXPECT_TRUE(EndsInLineComment(u"SELECT 1 FROM DUAL -- c"));
    EXPECT_FALSE(EndsInLineComment(u"SELECT 1 FROM DUAL -- c\n"));
    EXPECT_FALSE(EndsInLineComment(u"SELECT '--' FROM DUAL"));
    EXPECT_FALSE(EndsInLineComment(u"SELECT 1 \"--\" FROM DUAL"));
    EXPECT_FALSE(EndsInLineComment(u"SELECT 1 /* -- */"));
}

} // namespace
