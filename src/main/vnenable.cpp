#include "main/vnenable.h"

#include "main/vnfactory.h"

#include <utility>

namespace vn
{

namespace
{

const std::pair<const char *, const char *> kLaunchers[] = {
    {"actViewSQL", "TfrmSQL"},
    {"actViewScript", "TfrmExecScript"},
    {"actViewField", "TfrmField"},
    {"actViewTemplate", "TfrmTemplate"},
    {"actViewComp", "TfrmComp"},
    {"actViewSQLCatch", "TfrmSQLCatch"},
    {"actViewSQLCRUD", "TfrmSQLCRUD"},
    {"actToolIndexAdviser", "TfrmIndexAdviser"},
    {"actToolDBTest", "TfrmDBTest"},
    {"actToolCommandSetup", "TfrmUserCommand"},
    {"actToolReportSetup", "TfrmXLSSetup"},
    {"actToolOption", "TfrmOption"},
    {"actToolEditorOption", "TfrmEditorOption"},
    {"actToolScriptOption", "TfrmScriptOption"},
    {"actAdminUser", "TfrmUserList"},
    {"actAdminStorage", "TfrmStorage"},
    {"actAdminSession", "TfrmSession"},
    {"actAdminLock", "TfrmLock"},
    {"actAdminJob", "TfrmJobList"},
    {"actAdminDatabase", "TfrmDB"},
    {"actAdminPerform", "TfrmPerform"},
    {"actAdminExport", "TfrmExp"},
    {"actAdminImport", "TfrmImp"},
    {"actAdminLoad", "TfrmLoader"},
    {"actAdminDustBox", "TfrmDustBox"},
    {"actAdminStatsPack", "TfrmStatsPack"},
    {"actHelpSupport", "TfrmSupport"},
};

const char *const kWhenConnectionsExist[] = {
    "actDBCommit",   "actDBRollback",   "actDBLogoff",    "actViewSQL",
    "actViewScript", "actViewTemplate", "actViewComp",    "actViewField",
    "actViewSQLCatch", "actViewSQLCRUD", "actToolIndexAdviser", "actToolDBTest",
};

const char *const kWhenCurrent[] = {
    "actAdminUser",    "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
    "actAdminPerform", "actAdminExport",  "actAdminImport",  "actAdminLoad",
};

} // namespace

QString LauncherClass(const QString &actionName)
{
    for (const auto &[action, cls] : kLaunchers)
        if (actionName == QLatin1String(action))
            return QString::fromLatin1(cls);
    return {};
}

bool LauncherNeedsConnection(const QString &actionName)
{
    // The option dialogs and the user-command and report definition editors
    // change the program, not a database.
    static const char *const free[] = {"actToolOption", "actToolEditorOption",
                                       "actToolScriptOption", "actToolCommandSetup",
                                       "actToolReportSetup"};
    for (const char *name : free)
        if (actionName == QLatin1String(name))
            return false;
    return true;
}

const std::vector<TvnNewObjectButton> &NewObjectButtons()
{
    static const std::vector<TvnNewObjectButton> buttons{
        {"btnNewTable", "新規テーブル", 45},
        {"btnNewIndex", "新規インデックス", 46},
        {"btnNewView", "新規ビュー", 47},
        {"btnNewJavaS", "新規JAVAソース", 48},
        {"btnNewJavaC", "新規JAVAクラス", 49},
        {"btnNewJavaR", "新規JAVAリソース", 50},
        {"btnNewProc", "新規プロシージャ", 51},
        {"btnNewFunc", "新規ファンクション", 52},
        {"btnNewPackage", "新規パッケージ", 53},
        {"btnNewPackBody", "新規パッケージボディ", 54},
        {"btnNewType", "新規タイプ", 55},
        {"btnNewTypeBody", "新規タイプボディ", 56},
        {"btnNewTrigger", "新規トリガー", 57},
        {"btnNewSeq", "新規シーケンス", 58},
        {"btnNewCluster", "新規クラスタ", 59},
        {"btnNewSynonym", "新規シノニム", 60},
        {"btnNewMView", "新規マテリアライズドビュー", 61},
        {"btnNewMViewLog", "新規マテリアライズドビューログ", 62},
        {"btnNewRefresh", "新規リフレッシュグループ", 63},
        {"btnNewDBLink", "新規データベースリンク", 64},
        {"btnNewLibrary", "新規ライブラリ", 65},
        {"btnNewConst", "新規制約", 66},
    };
    return buttons;
}

std::vector<TvnControlState> EnablingPass(const TvnEnableContext &c)
{
    auto has = [&](const QString &cls) { return cls.isEmpty() || (c.HasFactory && c.HasFactory(cls)); };
    auto launcher = [&](const char *name) { return has(LauncherClass(QString::fromLatin1(name))); };
    std::vector<TvnControlState> out;

    for (const TvnNewObjectButton &b : NewObjectButtons()) {
        bool on = c.ConnectionsExist;
        if (on && c.Current) {
            if (b.Kind >= 48 && b.Kind <= 50)
                on = c.Version >= 80100;
            else if (b.Kind == 55 || b.Kind == 56 || b.Kind == 65)
                on = c.Version >= 80000;
        }
        const QString editor = EditorClassForKind(b.Kind);
        out.push_back({QString::fromLatin1(b.Name), on && c.HasFactory && c.HasFactory(editor)});
    }
    for (const char *name : kWhenConnectionsExist)
        out.push_back({QString::fromLatin1(name), c.ConnectionsExist && launcher(name)});
    for (const char *name : kWhenCurrent)
        out.push_back({QString::fromLatin1(name), c.Current && launcher(name)});
    // Hidden rather than disabled without a current connection.
    out.push_back({u"actAdminJob"_qs, launcher("actAdminJob"), c.Current});
    out.push_back({u"actAdminDustBox"_qs,
                   c.Current && c.Version >= 100000 && launcher("actAdminDustBox")});
    out.push_back({u"actAdminStatsPack"_qs,
                   c.Current && c.Version > 80106 && launcher("actAdminStatsPack")});
    for (const char *name : {"actToolCommandSetup", "actToolOption", "actToolEditorOption",
                             "actToolScriptOption"})
        out.push_back({QString::fromLatin1(name), launcher(name)});
    return out;
}

} // namespace vn
