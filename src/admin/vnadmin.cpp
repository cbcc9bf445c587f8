#include "admin/vnadmin.h"

#include "admin/fdustbox.h"
#include "admin/fjob.h"
#include "admin/fjoblist.h"
#include "admin/fprofile.h"
#include "admin/frbs.h"
#include "admin/frole.h"
#include "admin/fstorage.h"
#include "admin/ftbs.h"
#include "admin/fuser.h"
#include "admin/fusrlist.h"
#include "main/vnfactory.h"

namespace vn
{

namespace
{

template <class Editor>
void registerEditor(const QString &className)
{
    TvnWindowClass cls;
    cls.ClassName = className;
    cls.OwnedByConnection = true;
    cls.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new Editor(connection, args.Name, args.Page);
    };
    cls.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TvnAdminEditor::WriteScriptOf<Editor>(connection, args, out);
    };
    TvnWindowFactories::Register(cls);
}

} // namespace

void RegisterAdminWindows()
{
    registerEditor<TfrmUser>(u"TfrmUser"_qs);
    registerEditor<TfrmRole>(u"TfrmRole"_qs);
    registerEditor<TfrmProfile>(u"TfrmProfile"_qs);
    registerEditor<TfrmTBS>(u"TfrmTBS"_qs);
    registerEditor<TfrmRBS>(u"TfrmRBS"_qs);

    TvnWindowClass list;
    list.ClassName = u"TfrmUserList"_qs;
    list.Title = u"ユーザー情報 - "_qs;
    list.Rule = TvnWindowRule::OnePerConnection;
    list.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmUserList(connection);
    };
    TvnWindowFactories::Register(list);

    TvnWindowClass storage;
    storage.ClassName = u"TfrmStorage"_qs;
    storage.Title = u"表領域情報 - "_qs;
    storage.Rule = TvnWindowRule::OnePerConnection;
    storage.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmStorage(connection);
    };
    TvnWindowFactories::Register(storage);

    TvnWindowClass job;
    job.ClassName = u"TfrmJob"_qs;
    job.OwnedByConnection = true;
    job.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmJob(connection, args.Name);
    };
    TvnWindowFactories::Register(job);

    TvnWindowClass jobs;
    jobs.ClassName = u"TfrmJobList"_qs;
    jobs.Title = u"ジョブ情報 - "_qs;
    jobs.Rule = TvnWindowRule::OnePerConnection;
    jobs.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmJobList(connection);
    };
    TvnWindowFactories::Register(jobs);

    TvnWindowClass bin;
    bin.ClassName = u"TfrmDustBox"_qs;
    bin.Title = u"ごみ箱 - "_qs;
    bin.Rule = TvnWindowRule::OnePerConnection;
    bin.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmDustBox(connection);
    };
    TvnWindowFactories::Register(bin);
}

} // namespace vn
