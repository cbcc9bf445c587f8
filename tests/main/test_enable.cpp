/*
 * Checks the enabling pass, which turns an enable context into one state per named control, and
 * the window factory registry it consults. The context holds whether connections exist, whether
 * one is current, its version and a per-class factory check. The pass helper indexes the returned
 * states by name, so a name the pass does not return makes at() throw and fails the test. The last
 * test also covers the action-to-window and kind-to-editor lookups.
 */
#include "main/vnenable.h"

#include "main/vnfactory.h"

#include <gtest/gtest.h>

#include <map>

using namespace vn;

namespace
{

// The factory check gives the same answer for every class name. If a name came back twice, the map
// would keep only its later state.
std::map<QString, TvnControlState> pass(bool exist, bool current, qint32 version, bool factories)
{
    TvnEnableContext c;
    c.ConnectionsExist = exist;
    c.Current = current;
    c.Version = version;
    c.HasFactory = [factories](const QString &) { return factories; };
    std::map<QString, TvnControlState> out;
    for (const TvnControlState &s : EnablingPass(c))
        out[s.Name] = s;
    return out;
}

} // namespace

TEST(EnablingPass, EveryConnectionControlStartsDisabled)
{
    const auto s = pass(false, false, 0, true);
    for (const auto &[name, state] : s) {
        // The editors of the program's own settings need no connection.
        if (name == u"actToolCommandSetup" || name == u"actToolOption" ||
            name == u"actToolEditorOption" || name == u"actToolScriptOption")
            EXPECT_TRUE(state.Enabled) << name.toStdString();
        else if (name == u"actAdminJob")
            EXPECT_FALSE(state.Visible);
        else
            EXPECT_FALSE(state.Enabled) << name.toStdString();
    }
    // The map holds one state per name, so this count of 50 also fails if the pass returns any
    // name twice.
    EXPECT_EQ(s.size(), 22u + 12u + 9u + 4u + 3u);
}

TEST(EnablingPass, ConnectionsWithoutSelectionEnableOnlyTheSharedActions)
{
    // A connection exists but none is current, so version 0 gates nothing while per-connection
    // admin actions stay off.
    const auto s = pass(true, false, 0, true);
    EXPECT_TRUE(s.at(u"actViewSQL"_qs).Enabled);
    EXPECT_TRUE(s.at(u"actDBLogoff"_qs).Enabled);
    EXPECT_TRUE(s.at(u"btnNewJavaS"_qs).Enabled); // no version to gate by
    EXPECT_FALSE(s.at(u"actAdminUser"_qs).Enabled);
    EXPECT_FALSE(s.at(u"actAdminJob"_qs).Visible);
    EXPECT_FALSE(s.at(u"actAdminDustBox"_qs).Enabled);
}

TEST(EnablingPass, VersionGatesOfTheCurrentConnection)
{
    // Of the versions listed, the Java buttons first enable at 80106 and the type buttons at
    // 80006. Stats pack first enables at 80107 and dust box only at 100200.
    const struct
    {
        qint32 version;
        bool java, type, dustBox, statsPack;
    } cases[] = {
        {70304, false, false, false, false},
        {80006, false, true, false, false},
        {80106, true, true, false, false},
        {80107, true, true, false, true},
        {100200, true, true, true, true},
    };
    for (const auto &c : cases) {
        const auto s = pass(true, true, c.version, true);
        SCOPED_TRACE(c.version);
        for (const char *b : {"btnNewJavaS", "btnNewJavaC", "btnNewJavaR"})
            EXPECT_EQ(s.at(QString::fromLatin1(b)).Enabled, c.java) << b;
        for (const char *b : {"btnNewType", "btnNewTypeBody", "btnNewLibrary"})
            EXPECT_EQ(s.at(QString::fromLatin1(b)).Enabled, c.type) << b;
        // Ungated controls stay enabled at every listed version, the lowest included.
        EXPECT_TRUE(s.at(u"btnNewTable"_qs).Enabled);
        EXPECT_TRUE(s.at(u"actAdminUser"_qs).Enabled);
        EXPECT_TRUE(s.at(u"actAdminJob"_qs).Visible);
        EXPECT_EQ(s.at(u"actAdminDustBox"_qs).Enabled, c.dustBox);
        EXPECT_EQ(s.at(u"actAdminStatsPack"_qs).Enabled, c.statsPack);
    }
}

TEST(EnablingPass, WindowsWithoutAFactoryStayDisabled)
{
    // Here the version is the highest listed but no class has a factory.
    const auto s = pass(true, true, 100200, false);
    for (const auto &[name, state] : s) {
        // Commit, rollback and logoff open no window.
        const bool own = name == u"actDBCommit" || name == u"actDBRollback" || name == u"actDBLogoff";
        EXPECT_EQ(state.Enabled, own) << name.toStdString();
    }
}

TEST(WindowFactories, RegisterFindAndReplace)
{
    // The registry is reached through static calls, so its state outlives this test. The name used
    // is registered here and unregistered before the end.
    EXPECT_FALSE(TvnWindowFactories::Has(u"TfrmTestOnly"_qs));
    TvnWindowClass cls;
    cls.ClassName = u"TfrmTestOnly"_qs;
    cls.Title = u"A - "_qs;
    TvnWindowFactories::Register(cls);
    cls.Title = u"B - "_qs;
    // Registering a class name again replaces its entry instead of adding a second one, as the
    // title check shows.
    TvnWindowFactories::Register(cls);
    ASSERT_NE(TvnWindowFactories::Find(u"TfrmTestOnly"_qs), nullptr);
    EXPECT_EQ(TvnWindowFactories::Find(u"TfrmTestOnly"_qs)->Title, u"B - "_qs);
    TvnWindowFactories::Unregister(u"TfrmTestOnly"_qs);
    EXPECT_FALSE(TvnWindowFactories::Has(u"TfrmTestOnly"_qs));
    // An action that opens no window maps to an empty class name.
    EXPECT_EQ(LauncherClass(u"actAdminPerform"_qs), u"TfrmPerform"_qs);
    EXPECT_EQ(LauncherClass(u"actDBCommit"_qs), QString());
    EXPECT_EQ(EditorClassForKind(54), u"TfrmSource"_qs);
    // Jobs open in their own editor; a kind no editor handles gives none.
    EXPECT_EQ(EditorClassForKind(97), u"TfrmJob"_qs);
    EXPECT_EQ(EditorClassForKind(71), QString());
}
