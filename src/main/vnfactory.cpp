#include "main/vnfactory.h"

#include <QHash>

namespace vn
{

namespace
{

struct Registry
{
    QHash<QString, TvnWindowClass> classes;
    TvnWindowFactories::AutoSaveStatistics autoSave;
    TvnWindowFactories::ScriptOptionDialog scriptOptions;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void TvnWindowFactories::Register(const TvnWindowClass &windowClass)
{
    registry().classes.insert(windowClass.ClassName, windowClass);
}

void TvnWindowFactories::Unregister(const QString &className)
{
    registry().classes.remove(className);
}

const TvnWindowClass *TvnWindowFactories::Find(const QString &className)
{
    const auto it = registry().classes.constFind(className);
    return it == registry().classes.constEnd() ? nullptr : &*it;
}

QStringList TvnWindowFactories::ClassNames()
{
    QStringList names = registry().classes.keys();
    names.sort();
    return names;
}

void TvnWindowFactories::SetAutoSaveStatistics(AutoSaveStatistics service)
{
    registry().autoSave = std::move(service);
}

const TvnWindowFactories::AutoSaveStatistics &TvnWindowFactories::AutoSave()
{
    return registry().autoSave;
}

void TvnWindowFactories::SetScriptOptionDialog(ScriptOptionDialog dialog)
{
    registry().scriptOptions = std::move(dialog);
}

const TvnWindowFactories::ScriptOptionDialog &TvnWindowFactories::ScriptOptions()
{
    return registry().scriptOptions;
}

QString EditorClassForKind(int kind)
{
    switch (kind) {
    case 2:
    case 3: return QStringLiteral("TfrmUser");
    case 45: return QStringLiteral("TfrmTable");
    case 46: return QStringLiteral("TfrmIndex");
    case 47: return QStringLiteral("TfrmView");
    case 48:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56: return QStringLiteral("TfrmSource");
    case 49: return QStringLiteral("TfrmJavaC");
    case 50: return QStringLiteral("TfrmJavaR");
    case 57: return QStringLiteral("TfrmTrigger");
    case 58: return QStringLiteral("TfrmSeq");
    case 59: return QStringLiteral("TfrmCluster");
    case 60: return QStringLiteral("TfrmSynonym");
    case 61: return QStringLiteral("TfrmMView");
    case 62: return QStringLiteral("TfrmMViewlog");
    case 63: return QStringLiteral("TfrmRefresh");
    case 64: return QStringLiteral("TfrmDBLink");
    case 65: return QStringLiteral("TfrmLibrary");
    case 66: return QStringLiteral("TfrmConst");
    case 67: return QStringLiteral("TfrmProfile");
    case 68: return QStringLiteral("TfrmRole");
    case 69: return QStringLiteral("TfrmTBS");
    case 70: return QStringLiteral("TfrmRBS");
    case 72: return QStringLiteral("TfrmDir");
    case 73: return QStringLiteral("TfrmTable");
    case 74: return QStringLiteral("TfrmIndex");
    case 97: return QStringLiteral("TfrmJob");
    default: return {};
    }
}

TvnWindowArgs EditorArgs(int kind, const QString &owner, const QString &name, int page,
                         int rowLimit)
{
    TvnWindowArgs a;
    a.Kind = kind;
    a.Owner = owner;
    a.Name = name;
    a.Page = page;
    switch (kind) {
    case 45:
    case 47:
    case 61:
        a.RowLimit = rowLimit;
        break;
    case 66:
        a.Page = 0;
        break;
    case 2:
    case 3:
    case 67:
    case 68:
    case 69:
    case 70:
    case 72:
        a.Owner.clear();
        break;
    case 97:
        a.Owner.clear();
        a.Page = 0;
        break;
    default:
        break;
    }
    a.New = a.Name.isEmpty();
    return a;
}

bool KindHasScript(int kind)
{
    switch (kind) {
    case 49:
    case 50:
    case 62:
    case 73:
    case 74:
    case 97:
        return false;
    default:
        return !EditorClassForKind(kind).isEmpty();
    }
}

} // namespace vn
