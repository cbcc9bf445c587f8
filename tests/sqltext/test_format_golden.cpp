// Golden layouts: each case is an input, the settings that differ from the
// defaults, and the expected lines (joined here by "|"; the formatter writes
// the text's own line breaks). The expected texts were worked out by hand
// from the layout rules.

#include "sqltext/vnformat.h"

#include "common/vnreg.h"

#include "sqltokens.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <QRegularExpression>
#include <QStringList>

namespace {

struct Settings
{
    int itemReturn = 0, reservePos = 0, commaPos = 0, andPos = 0;
    int reserveTrans = 0, itemTrans = 0, indent = 4;
};

struct GoldenCase
{
    const char *name;
    const char *input;
    Settings settings;
    const char *expected;
};

vn::TFormatOption toOption(const Settings &s)
{
    vn::TFormatOption o;
    o.Indent = s.indent;
    o.ItemReturn = s.itemReturn;
    o.ReservePos = s.reservePos;
    o.CommaPos = s.commaPos;
    o.AndPos = s.andPos;
    o.ReserveTrans = s.reserveTrans;
    o.ItemTrans = s.itemTrans;
    return o;
}

// The line break of the text's own style: CR LF when its first one outside
// literals and quoted names (or, without one, inside) is CR LF or a lone CR,
// else LF.
QString styleOf(const QString &text)
{
    QString code = text;
    code.remove(QRegularExpression(u"'[^']*'|\"[^\"]*\""_qs));
    if (!code.contains(u'\n') && !code.contains(u'\r'))
        code = text;
    const qsizetype lf = code.indexOf(u'\n'), cr = code.indexOf(u'\r');
    return cr >= 0 && (lf < 0 || cr < lf) ? u"\r\n"_qs : u"\n"_qs;
}

// The formatted text's lines in the style of the input joined by "|"; line
// breaks of the other style (inside literals) stay as they are.
QString bars(const QString &formatted, const QString &input)
{
    QString s = formatted;
    s.replace(styleOf(input), u"|"_qs);
    return s;
}

const Settings D{};

const GoldenCase cases[] = {
    // The plain SELECT in every placement of commas, items and keywords.
    {"select_default", "select a,b from t where x=1 and y=2", D,
     "SELECT A|      ,B|  FROM T| WHERE X = 1|   AND Y = 2"},
    {"select_comma_at_end", "select a,b from t where x=1 and y=2", {0, 0, 1},
     "SELECT A,|       B|  FROM T| WHERE X = 1|   AND Y = 2"},
    {"select_one_line_items", "select a,b from t where x=1 and y=2", {1},
     "SELECT A, B|  FROM T| WHERE X = 1 AND Y = 2"},
    {"select_left_aligned", "select a,b from t where x=1 and y=2", {0, 1},
     "SELECT A|      ,B|FROM   T|WHERE  X = 1|AND    Y = 2"},
    {"select_and_at_end", "select a,b from t where x=1 and y=2", {0, 0, 0, 1},
     "SELECT A|      ,B|  FROM T| WHERE X = 1 AND|       Y = 2"},
    {"or_keyword_field", "select a from t where x=1 or y=2", D,
     "SELECT A|  FROM T| WHERE X = 1|    OR Y = 2"},
    {"line_breaks_of_input_dropped", "select a,\r\n  b\r\nfrom t", D,
     "SELECT A|      ,B|  FROM T"},
    {"lf_only_input", "select a\nfrom t", D, "SELECT A|  FROM T"},
    {"tab_is_a_blank", "select\ta\tfrom\tt", D, "SELECT A|  FROM T"},

    // INSERT lists.
    {"insert_lists", "insert into t (a,b) values (1,2)", D,
     "INSERT INTO T|       (A|       ,B)|VALUES (1|       ,2)"},
    {"insert_lists_comma_at_end", "insert into t (a,b) values (1,2)", {0, 0, 1},
     "INSERT INTO T|       (A,|        B)|VALUES (1,|        2)"},
    {"insert_values_only", "insert into t values (1, 'a')", D,
     "INSERT INTO T|VALUES (1|       ,'a')"},
    {"insert_inner_parentheses_keep_commas", "insert into t values (f(1,2),3)", D,
     "INSERT INTO T|VALUES (F(1, 2)|       ,3)"},
    {"insert_select", "insert into t select a from u", D,
     "INSERT INTO T|SELECT A|  FROM U"},

    // GROUP BY and ORDER BY fields.
    {"group_by", "select a from t group by a,b", D,
     "SELECT A|  FROM T| GROUP BY A|         ,B"},
    {"group_by_left_aligned", "select a from t group by a,b", {0, 1},
     "SELECT A|FROM   T|GROUP BY A|        ,B"},
    {"order_by_comma_at_end", "select a from t order by a,b desc", {0, 0, 1},
     "SELECT A|  FROM T| ORDER BY A,|          B DESC"},
    {"having", "select a from t group by a having count(*)>1", D,
     "SELECT A|  FROM T| GROUP BY A|HAVING COUNT(*) > 1"},
    {"order_siblings_by_keeps_its_by", "select a from t order siblings by a", D,
     "SELECT A|  FROM T ORDER SIBLINGS BY A"},
    {"returning_into_keeps_its_into", "insert into t values (1) returning a into v", D,
     "INSERT INTO T|VALUES (1) RETURNING A INTO V"},
    {"group_without_by_is_a_word",
     "select listagg(a, ',') within group (order by a) from t", D,
     "SELECT LISTAGG(A, ',') WITHIN GROUP (| ORDER BY A)|  FROM T"},

    // UPDATE and DELETE.
    {"update_set_list", "update t set a=1,b=2 where c=3", D,
     "UPDATE T|   SET A = 1|      ,B = 2| WHERE C = 3"},
    {"set_list_one_line", "update t set a=1,b=2", {1}, "UPDATE T|   SET A = 1, B = 2"},
    {"having_with_and", "select a from t group by a having count(*)>1 and max(b)<2", D,
     "SELECT A|  FROM T| GROUP BY A|HAVING COUNT(*) > 1|   AND MAX(B) < 2"},
    {"and_and_comma_at_end", "select a,b from t where x=1 and y=2", {0, 0, 1, 1},
     "SELECT A,|       B|  FROM T| WHERE X = 1 AND|       Y = 2"},
    {"subquery_in_from", "select a from (select b from u) v", D,
     "SELECT A|  FROM (|SELECT B|  FROM U) V"},
    {"comment_line_between_items", "select a\n-- c\n,b from t", D,
     "SELECT A|       -- c|      ,B|  FROM T"},
    {"where_in_free_mode", "open c for x where y;", D, "OPEN C FOR X| WHERE Y;"},
    {"delete", "delete from t where a=1", D, "DELETE|  FROM T| WHERE A = 1"},
    {"for_update", "select a from t for update", D, "SELECT A|  FROM T|   FOR UPDATE"},
    {"union_all", "select a from t union all select b from u", D,
     "SELECT A|  FROM T| UNION ALL|SELECT B|  FROM U"},

    // Joins: the join mark keeps LEFT JOIN together and splits LEFT OUTER / JOIN.
    {"left_join", "select a from t left join u on t.x=u.x", D,
     "SELECT A|  FROM T|  LEFT JOIN U ON T.X=U.X"},
    {"left_outer_join", "select a from t left outer join u on t.x=u.x", D,
     "SELECT A|  FROM T|  LEFT OUTER|  JOIN U ON T.X=U.X"},
    {"plain_join", "select a from t join u on t.x=u.x", D,
     "SELECT A|  FROM T|  JOIN U ON T.X=U.X"},

    // Conditions: blanks, parentheses without depth, BETWEEN.
    {"condition_parentheses", "select a from t where x in (1,2) and (y=1 or z=2)", D,
     "SELECT A|  FROM T| WHERE X IN(1 , 2)|   AND (Y = 1 OR Z = 2)"},
    {"condition_operators", "select a from t where a<=b and (c)=d", D,
     "SELECT A|  FROM T| WHERE A <= B|   AND (C) = D"},
    {"between_and", "select a from t where x between 1 and 2 and y=3", D,
     "SELECT A|  FROM T| WHERE X BETWEEN 1 AND 2|   AND Y = 3"},
    {"compound_symbols_stay_whole", "select a from t where f(x => 1) = 2 and a!=b", D,
     "SELECT A|  FROM T| WHERE F(X => 1) = 2|   AND A!= B"},
    {"minus_minus_never_becomes_comment", "select a from t where x - -1 = 0", D,
     "SELECT A|  FROM T| WHERE X - - 1 = 0"},

    // Items: a blank after ")" and commas inside parentheses.
    {"blank_after_closing_parenthesis", "select f(g(x)), y from t", D,
     "SELECT F(G(X) )|      ,Y|  FROM T"},
    {"blank_after_parenthesis_one_line", "select f(g(x)), y from t", {1},
     "SELECT F(G(X) ) , Y|  FROM T"},
    {"comma_inside_parentheses", "select nvl(a,b) from t", D, "SELECT NVL(A, B)|  FROM T"},

    // Letter case.
    {"identifiers_as_written", "select Abc from Tab", {0, 0, 0, 0, 0, 2},
     "SELECT Abc|  FROM Tab"},
    {"everything_lower", "SELECT Abc FROM Tab", {0, 0, 0, 0, 1, 1}, "select abc|  from tab"},
    {"keywords_lower_names_upper", "select sysdate, my_col from dual", {0, 0, 0, 0, 1, 0},
     "select sysdate|      ,MY_COL|  from dual"},
    {"keywords_as_written", "Select a From t", {0, 0, 0, 0, 2, 0}, "Select A|  From T"},

    // Quoted text and literals.
    {"quoted_text_untouched", "select 'a, FROM b' from t", D, "SELECT 'a, FROM b'|  FROM T"},
    {"q_quote", "select q'[it's a, b]' from dual", D, "SELECT Q'[it's a, b]'|  FROM DUAL"},
    {"national_literal_keeps_prefix", "select a from t where b=n'x'", D,
     "SELECT A|  FROM T| WHERE B = N'x'"},
    {"quoted_names", "select \"a\".\"b\" from \"T\" t where t.\"c\"=1", D,
     "SELECT \"a\".\"b\"|  FROM \"T\" T| WHERE T.\"c\" = 1"},
    {"multi_line_literal_unchanged", "select 'a\r\n  b' from t", D,
     "SELECT 'a|  b'|  FROM T"},
    {"tab_inside_literal_kept", "select 'a\tb' from t", D, "SELECT 'a\tb'|  FROM T"},
    {"japanese", "select '日本語' from t -- コメント", D, "SELECT '日本語'|  FROM T -- コメント"},

    // A literal's text never changes: q-quotes glued to an operator or word
    // are literals too, a name that merely ends in Q is no prefix.
    {"q_quote_glued_to_operator", "select a||q'[it's]' from dual", D,
     "SELECT A||Q'[it's]'|  FROM DUAL"},
    {"nq_quote_glued_to_operator", "select b||nq'{it's}' from dual", D,
     "SELECT B||NQ'{it's}'|  FROM DUAL"},
    {"q_quote_glued_in_condition", "select a from t where b = c||q'<it's>' and d = 'i'", D,
     "SELECT A|  FROM T| WHERE B = C||Q'<it's>'|   AND D = 'i'"},
    {"q_quote_glued_in_plsql", "l_f := l_f||q'[ and regexp_like(s.name, :x, 'i')]';", D,
     "L_F := L_F||Q'[ and regexp_like(s.name, :x, 'i')]';"},
    {"name_ending_in_q_is_no_prefix", "select xq'a' from t", D, "SELECT XQ'a'|  FROM T"},
    {"q_quote_after_qualifier_dot", "select t.q'(a, b)' from t", D, "SELECT T.Q'(a, b)'|  FROM T"},

    // A number with an exponent is one token.
    {"exponent_in_condition", "select a from t where x > 1e-5 and y < 2.5E-3", D,
     "SELECT A|  FROM T| WHERE X > 1E-5|   AND Y < 2.5E-3"},
    {"exponent_in_select_list", "select 2.5e-3, .5e-2, 1e+3 from dual", D,
     "SELECT 2.5E-3|      ,.5E-2|      ,1E+3|  FROM DUAL"},
    {"exponent_in_set_list", "update t set a = 2.5e-3, b = 1E-5", D,
     "UPDATE T|   SET A = 2.5E-3|      ,B = 1E-5"},
    {"exponent_in_plsql", "x := 3.0e-7*y;", D, "X := 3.0E-7*Y;"},
    {"name_ending_in_e_then_minus", "select a from t where x1e-5 = 0", D,
     "SELECT A|  FROM T| WHERE X1E - 5 = 0"},
    {"q_quote_after_typed_number", "select 1.5dq'<a 'b' c>', 8e-8q'[x y]' from dual", D,
     "SELECT 1.5DQ'<a 'b' c>'|      ,8E-8Q'[x y]'|  FROM DUAL"},
    {"exponent_after_number", "select .1.2e-2 from dual", D, "SELECT .1.2E-2|  FROM DUAL"},
    {"exponent_after_range", "for i in 1..1e-5 loop null; end loop;", D,
     "FOR I IN 1..1E-5 LOOP|    NULL;|END LOOP;"},

    // Lines of a comment move with it and keep their offsets to one another;
    // their line breaks follow the text's style. Inside literals and quoted
    // names every character stays, line breaks of any style too.
    {"multi_line_hint_moves_as_a_whole", "select /*+ full(t)\n  */ a from t", D,
     "SELECT /*+ full(t)|      */ A|  FROM T"},
    {"comment_lines_keep_their_offsets", "select a /* x\n     y\n   z */ from t", D,
     "SELECT A /* x|        y|      z */|  FROM T"},
    {"comment_in_condition_over_lines", "select a from t where b = 1 /* x\n y */ and c = 2", D,
     "SELECT A|  FROM T| WHERE B = 1 /* x|      y */|   AND C = 2"},
    {"line_breaks_in_literals_kept", "select 'a\r\nb', \"c\rd\"\r\nfrom t", D,
     "SELECT 'a|b'|      ,\"c\rd\"|  FROM T"},
    {"lf_in_literal_of_a_crlf_text_kept", "select 'a\nb  \n'\r\nfrom t", D,
     "SELECT 'a\nb  \n'|  FROM T"},
    {"line_break_in_free_comment_follows_the_text", "begin\n  /* a\r\n     b */\n  null;\nend;",
     D, "BEGIN|    /* a|     b */|    NULL;|END;"},

    // Comments after commas and AND/OR, and comment lines inside conditions.
    {"comment_after_comma", "select a, -- c\r\n b from t", D,
     "SELECT A|      , -- c|      B|  FROM T"},
    {"comment_after_comma_at_end", "select a, -- c\r\n b from t", {0, 0, 1},
     "SELECT A, -- c|       B|  FROM T"},
    {"comment_after_and", "select a from t where x=1 and -- c\r\n y=2", D,
     "SELECT A|  FROM T| WHERE X = 1|   AND -- c|       Y = 2"},
    {"comment_after_and_at_end", "select a from t where x=1 and -- c\r\n y=2", {0, 0, 0, 1},
     "SELECT A|  FROM T| WHERE X = 1 AND -- c|       Y = 2"},
    {"comment_line_in_condition", "select a from t where x=1\r\n-- c\r\nand y=2", D,
     "SELECT A|  FROM T| WHERE X = 1|      -- c|   AND Y = 2"},
    {"line_comment_before_clause", "select a -- c\r\nfrom t", D, "SELECT A -- c|  FROM T"},
    {"comment_in_items_then_item", "select a -- c\r\n||b from t", D,
     "SELECT A -- c|       ||B|  FROM T"},

    // Statement ends.
    {"semicolon_returns_to_free_mode", "select a from t;\r\nx := 1;", D,
     "SELECT A|  FROM T;|X := 1;"},
    {"slash_line", "select a from t\r\n/\r\nbegin null; end;", D,
     "SELECT A|  FROM T|/|BEGIN|    NULL;|END;"},

    // PL/SQL block indentation.
    {"if_block", "BEGIN\r\nIF x THEN\r\ny;\r\nEND IF;\r\nEND;", D,
     "BEGIN|    IF X THEN|        Y;|    END IF;|END;"},
    {"if_block_indent_2", "BEGIN\r\nIF x THEN\r\ny;\r\nEND IF;\r\nEND;", {0, 0, 0, 0, 0, 0, 2},
     "BEGIN|  IF X THEN|    Y;|  END IF;|END;"},
    {"else_elsif", "begin\r\nif a then\r\nx;\r\nelsif b then\r\ny;\r\nelse\r\nz;\r\nend if;\r\nend;",
     D, "BEGIN|    IF A THEN|        X;|    ELSIF B THEN|        Y;|    ELSE|        Z;|    END IF;|END;"},
    {"nested_declare", "begin\r\ndeclare\r\nx number;\r\nbegin\r\nnull;\r\nend;\r\nend;", D,
     "BEGIN|    DECLARE|        X NUMBER;|    BEGIN|        NULL;|    END;|END;"},
    {"exception_section",
     "begin\r\nx;\r\nexception\r\nwhen a then\r\ny;\r\nwhen others then\r\nz;\r\nend;", D,
     "BEGIN|    X;|EXCEPTION|    WHEN A THEN|        Y;|    WHEN OTHERS THEN|        Z;|END;"},
    {"for_loop", "begin\r\nfor i in 1..3 loop\r\nx;\r\nend loop;\r\nend;", D,
     "BEGIN|    FOR I IN 1..3 LOOP|        X;|    END LOOP;|END;"},
    {"plain_loop", "begin\r\nloop\r\nexit;\r\nend loop;\r\nend;", D,
     "BEGIN|    LOOP|        EXIT;|    END LOOP;|END;"},
    {"create_procedure", "create procedure p is\r\nv number;\r\nbegin\r\nnull;\r\nend;", D,
     "CREATE PROCEDURE P|IS|    V NUMBER;|BEGIN|    NULL;|END;"},
    {"one_line_block", "begin null; end;", D, "BEGIN|    NULL;|END;"},
    {"statement_inside_block", "begin\r\nupdate t set a=1 where b=2;\r\nend;", D,
     "BEGIN|    UPDATE T|       SET A = 1|     WHERE B = 2;|END;"},
    {"comment_after_then_stays", "begin\r\nif x then -- yes\r\ny;\r\nend if;\r\nend;", D,
     "BEGIN|    IF X THEN -- yes|        Y;|    END IF;|END;"},
    {"blank_lines_kept_in_free_mode", "begin\r\n\r\nnull;\r\nend;", D,
     "BEGIN||    NULL;|END;"},
};

class FormatGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P(FormatGolden, LaysOutAsExpected)
{
    const GoldenCase &c = GetParam();
    const QString out = vn::FormatSQL(QString::fromUtf8(c.input), toOption(c.settings));
    EXPECT_EQ(bars(out, QString::fromUtf8(c.input)).toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatGolden, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) {
                             return std::string(info.param.name);
                         });

// Formatting formatted text changes nothing, under every layout setting.
// Each text is the shortest that once moved or gained blanks on a second run.
TEST(FormatSQL, SecondRunChangesNothing)
{
    const char *const texts[] = {
        "select /*+ full(t)\n  */ a from t",
        "select a /* x\n        y */, b from t",
        "update t set a = 1 /* x\n y */, b = 2",
        "SELECT a -- f(x)\r\nFROM t",
        "insert into t (a, (b)) values (1, 2)",
        "insert into t (a) with q as (select 1 from dual) select * from q",
        "insert into t (a) -- c\nvalues (1)",
        "select case when a = 'x'and b = 1 then 1 end from t",
    };
    for (const char *text : texts) {
        for (int layout = 0; layout < 16; ++layout) {
            Settings s;
            s.itemReturn = layout & 1;
            s.reservePos = (layout >> 1) & 1;
            s.commaPos = (layout >> 2) & 1;
            s.andPos = (layout >> 3) & 1;
            const vn::TFormatOption o = toOption(s);
            const QString once = vn::FormatSQL(QString::fromUtf8(text), o);
            EXPECT_EQ(vn::FormatSQL(once, o).toStdString(), once.toStdString())
                << text << " layout " << layout;
        }
    }
}

TEST(FormatSQL, LineBreaksFollowTheText)
{
    const vn::TFormatOption o;
    EXPECT_EQ(vn::FormatSQL(u"select a,b\nfrom t\nwhere x=1", o),
              u"SELECT A\n      ,B\n  FROM T\n WHERE X = 1"_qs);
    EXPECT_EQ(vn::FormatSQL(u"select a,b\r\nfrom t\r\nwhere x=1", o),
              u"SELECT A\r\n      ,B\r\n  FROM T\r\n WHERE X = 1"_qs);
    // A lone CR (an old Macintosh file) is read as a line break.
    EXPECT_EQ(vn::FormatSQL(u"select a\rfrom t", o), u"SELECT A\r\n  FROM T"_qs);
    // Text of one line gets the editor's LF.
    EXPECT_EQ(vn::FormatSQL(u"select a from t", o), u"SELECT A\n  FROM T"_qs);
}

namespace
{

// The literals and quoted names among a text's tokens.
QStringList quotedTokens(const QString &text)
{
    QStringList out;
    for (const QString &t : vn::test::sqlTokens(text, true))
        if (!t.startsWith(u"--"_qs) && !t.startsWith(u"/*"_qs) &&
            (t.contains(u'\'') || t.startsWith(u'"')))
            out << t;
    return out;
}

struct LiteralCase
{
    const char *name;
    const char *input;
};

void PrintTo(const LiteralCase &c, std::ostream *os)
{
    *os << c.name;
}

class FormatLiterals : public ::testing::TestWithParam<LiteralCase>
{
};

// Literals inserted as documents (product texts, XML, HTML) keep every
// character, so that the statement inserts and compares the same data; the
// layout writes only the line breaks of the text's own style.
TEST_P(FormatLiterals, KeepEveryCharacterUnderEverySetting)
{
    const QString in = QString::fromUtf8(GetParam().input);
    const QString eol = styleOf(in);
    const QStringList literals = quotedTokens(in);
    ASSERT_FALSE(literals.isEmpty());
    const QString inside = literals.join(QString());
    for (int layout = 0; layout < 16; ++layout) {
        Settings s;
        s.itemReturn = layout & 1;
        s.reservePos = (layout >> 1) & 1;
        s.commaPos = (layout >> 2) & 1;
        s.andPos = (layout >> 3) & 1;
        const QString out = vn::FormatSQL(in, toOption(s));
        SCOPED_TRACE("layout " + std::to_string(layout) + "\nout: " + out.toStdString());
        EXPECT_EQ(quotedTokens(out), literals);
        // Every line break of the other style stands inside a literal.
        if (eol == u"\n"_qs) {
            EXPECT_EQ(out.count(u'\r'), inside.count(u'\r'));
        } else {
            EXPECT_EQ(out.count(u'\n') - out.count(u"\r\n"_qs),
                      inside.count(u'\n') - inside.count(u"\r\n"_qs));
        }
    }
}

const LiteralCase literalCases[] = {
    {"lf_text_lf_literals", "select 'a\nb' from t where c = 'x\n'"},
    {"lf_text_crlf_literal", "select 'a\r\nb' x\nfrom t"},
    {"crlf_text_lf_literal", "select 'a\nb' x\r\nfrom t"},
    {"crlf_text_lone_cr_literal", "select \"a\rb\" x\r\nfrom t"},
    {"lone_cr_in_literal", "select 'a\rb' from t"},
    {"html_document", "insert into pages (id, body) values (1, '<html>\n  <body>\n\t<p>it''s</p>\n"
                      "  </body>\n</html>\n')"},
    {"q_quotes_over_lines", "insert into t values (q'[it's\n  <p>\n]', nq'{a\r\n}')"},
    {"quoted_name_over_lines", "select 1 \"a\nb\" from t"},
    {"blanks_and_tabs_at_line_ends", "update t set c = 'x  \n\t y \n' where d = 1"},
    {"plsql_block", "begin\n  p('line 1\nline 2');\nend;"},
    {"literal_after_a_comment", "select -- it's\n'a\n  b' from t"},
    {"open_literal_at_the_end", "select 'a\n  "},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormatLiterals, ::testing::ValuesIn(literalCases),
                         [](const ::testing::TestParamInfo<LiteralCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

TEST(FormatSQL, EmptyAndBlankTexts)
{
    EXPECT_EQ(vn::FormatSQL(u"", vn::TFormatOption{}), QString());
    EXPECT_EQ(vn::FormatSQL(u"   \r\n  ", vn::TFormatOption{}), QString());
}

TEST(FormatSQL, UnbalancedQuoteAndCommentCopyTheRest)
{
    const vn::TFormatOption o;
    EXPECT_EQ(vn::FormatSQL(u"select 'abc from t", o), u"SELECT 'abc from t"_qs);
    EXPECT_EQ(vn::FormatSQL(u"select 'abc  ", o), u"SELECT 'abc  "_qs);
    EXPECT_EQ(vn::FormatSQL(u"select a /* open\r\nfrom t", o).right(6), u"from t"_qs);
}

TEST(FormatSQL, WithoutSettingsUsesTheProcessWideFormatSettings)
{
    QStandardPaths::setTestModeEnabled(true);
    vn::TFormatOption &shared = vn::Settings().FormatOption;
    const vn::TFormatOption saved = shared;
    shared.ReserveTrans = 1;
    shared.ItemTrans = 2;
    shared.CommaPos = 1;
    EXPECT_EQ(vn::FormatSQL(u"SELECT Ab, c FROM t"), u"select Ab,\n       c\n  from t"_qs);
    shared = saved;
}

TEST(FormatSQL, OutOfRangeIndentIsBounded)
{
    vn::TFormatOption o;
    o.Indent = 2000000000;
    const QString out = vn::FormatSQL(u"begin\nbegin\nbegin\nnull;\nend;\nend;\nend;", o);
    EXPECT_LT(out.size(), 1000);
    EXPECT_TRUE(out.startsWith(u"BEGIN\n"_qs));
    o.Indent = -5;
    EXPECT_EQ(vn::FormatSQL(u"begin\nnull;\nend;", o), u"BEGIN\nNULL;\nEND;"_qs);
}

// Long runs of white space are looked across once, not once per line break.
TEST(FormatSQL, LongWhiteRunsStayLinear)
{
    const vn::TFormatOption o;
    QString in = u"select a"_qs + QString(300000, u'\n') + u"from t"_qs;
    EXPECT_EQ(vn::FormatSQL(in, o), u"SELECT A\n  FROM T"_qs);
    in = u"select a from t where x = 1"_qs + QString(300000, u' ') + u"and y = 2"_qs;
    EXPECT_EQ(vn::FormatSQL(in, o), u"SELECT A\n  FROM T\n WHERE X = 1\n   AND Y = 2"_qs);
}

TEST(UnquoteIdentifier, Table)
{
    const struct
    {
        const char *in, *out;
    } rows[] = {
        {"\"abc\"", "abc"},        {"\"a\"\"b\"", "a\"b"},  {"\"abc\"xyz", "abc"},
        {"abc", "abc"},            {"ab\"c\"", "ab\"c\""}, {"\"open", "open"},
        {"\"\"", ""},              {"", ""},                {"\"日本\"", "日本"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(vn::UnquoteIdentifier(QString::fromUtf8(r.in)), QString::fromUtf8(r.out))
            << r.in;
}

} // namespace
