#include "admin/vnadmin.h"

#include "admin/fprofile.h"
#include "admin/frole.h"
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

    TvnWindowClass list;
    list.ClassName = u"TfrmUserList"_qs;
    list.Title = u"ユーザー情報 - "_qs;
    list.Rule = TvnWindowRule::OnePerConnection;
    list.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmUserList(connection);
    };
    TvnWindowFactories::Register(list);
}

} // namespace vn
