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

QString EditorClassForKind(int kind)
{
    switch (kind) {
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
    default: return {};
    }
}

} // namespace vn
