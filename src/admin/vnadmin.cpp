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

    RegisterToolWindow<TfrmUserList>(u"TfrmUserList"_qs, u"ユーザー情報 - "_qs);
    RegisterToolWindow<TfrmStorage>(u"TfrmStorage"_qs, u"表領域情報 - "_qs);

    TvnWindowClass job;
    job.ClassName = u"TfrmJob"_qs;
    job.OwnedByConnection = true;
    job.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmJob(connection, args.Name);
    };
    TvnWindowFactories::Register(job);

    RegisterToolWindow<TfrmJobList>(u"TfrmJobList"_qs, u"ジョブ情報 - "_qs);
    RegisterToolWindow<TfrmDustBox>(u"TfrmDustBox"_qs, u"ごみ箱 - "_qs);
}

} // namespace vn
