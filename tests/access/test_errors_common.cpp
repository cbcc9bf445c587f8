#include "access/dberrors.h"
#include "access/odora.h"

#include <gtest/gtest.h>

using namespace vn;

// Code of the data-access base that handles its own errors must also handle
// the access layer's: both are one family.
TEST(ErrorFamily, LayerErrorsAreDatabaseErrorsOfTheBase)
{
    bool caught = false;
    try {
        throw access::EOCIDBError(QStringLiteral("qryTest: 内部エラー($131)"));
    } catch (const db::EDatabaseError &e) {
        caught = true;
        EXPECT_EQ(e.message(), QStringLiteral("qryTest: 内部エラー($131)"));
    }
    EXPECT_TRUE(caught);

    // raise() keeps the dynamic type behind a base reference.
    const db::EDatabaseError &base = access::EOCIDBError(QStringLiteral("x"));
    EXPECT_THROW(base.raise(), access::EOCIDBError);
    EXPECT_THROW(access::DatabaseError(QStringLiteral("y")), db::EDatabaseError);
}
