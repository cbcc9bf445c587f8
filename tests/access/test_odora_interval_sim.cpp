// Interval columns through the layer over the simulator: described as text
// wide enough for the widest interval, fetched as Oracle's text form.
#include "access/odora.h"
#include "access/odoraStatement.h"
#include "simhost.h"

#include <gtest/gtest.h>

using namespace vn::access;

namespace
{

// Names the database the simulator serves, and it is the alias that logon uses. It is given as a
// template argument to SimSuite, which ties the suite to this database.
const char kOdoraIntervalAlias[] = "VNINTERVAL";
using IntervalSim = simhost::SimSuite<kOdoraIntervalAlias>;

TEST_F(IntervalSim, IntervalColumnsFetchAsTheirTextWhateverTheirWidth)
{
    simhost::Handles conn;
    conn.logon(QString::fromLatin1(kOdoraIntervalAlias), "scott", "tiger", amDefault);
    // YEAR(9) and DAY(9) TO SECOND(9) are the widest precisions, and D2 keeps the default
    // precisions, so the test covers both extremes of text width.
    execAs("SCOTT", "CREATE TABLE IVS (ID NUMBER, YM INTERVAL YEAR(9) TO MONTH, "
                    "DS INTERVAL DAY(9) TO SECOND(9), D2 INTERVAL DAY TO SECOND)");
    execAs("SCOTT", "INSERT INTO IVS VALUES (1, INTERVAL '-999999999-11' YEAR(9) TO MONTH, "
                    "INTERVAL '999999999 23:59:59.999999999' DAY(9) TO SECOND(9), "
                    "INTERVAL '4 5:12:10.222' DAY TO SECOND(3))");
    execAs("SCOTT", "INSERT INTO IVS (ID) VALUES (2)");

    TOCIStatement st(conn.env.get());
    // The fourth column is an expression, so its interval precision comes from the arithmetic
    // rather than from a column definition.
    st.Prepare("SELECT YM, DS, D2, D2 - INTERVAL '1' DAY FROM IVS ORDER BY ID");
    st.Describe(conn.svc.get());
    ASSERT_EQ(st.ParamCount(), 4u);
    const int rows = 2;
    std::vector<std::unique_ptr<TOCIVariable>> columns;
    for (int i = 0; i < 4; ++i) {
        TOCISelectItem item(&st, i + 1);
        item.Describe();
        SCOPED_TRACE(item.Name().toStdString());
        EXPECT_EQ(item.GetDataType(), otString);
        // The longest text here, "+999999999 23:59:59.999999999", is 29 characters, which fits
        // within the 32 checked for.
        EXPECT_GE(item.GetDataSize(), 32);
        auto v = std::make_unique<TOCIVariable>(&st);
        v->SetVarType(odDefine);
        v->SetDataType(item.GetDataType());
        v->SetDataSize(item.GetDataSize());
        // An array length of 2 lets one Execute fetch both rows into row slots 0 and 1. Position
        // is the 1-based select-list index.
        v->SetArrayLen(rows);
        v->Position = i + 1;
        v->Bind();
        columns.push_back(std::move(v));
    }
    st.Execute(conn.svc.get(), rows, 0, false);
    ASSERT_EQ(st.RowsProcessed, 2);
    // Leading fields are padded to their precision: "+04" for the default precision and nine
    // digits for the expression, whose fraction also shows nine digits. Row 2 set only ID, so
    // every interval column is null there.
    const QString expected[] = {"-999999999-11", "+999999999 23:59:59.999999999", "+04 05:12:10.222000",
                                "+000000003 05:12:10.222000000"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns[i]->GetValue(0).toString(), expected[i]);
        EXPECT_TRUE(columns[i]->IsNullAt(1));
    }
    columns.clear();
    execAs("SCOTT", "DROP TABLE IVS");
}

} // namespace
