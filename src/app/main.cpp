#include "admin/fdb.h"
#include "admin/vnadmin.h"
#include "admin/vnsessions.h"
#include "datautil/fcomp.h"
#include "datautil/fdatagen.h"
#include "datautil/fdefsheet.h"
#include "datautil/fexp.h"
#include "datautil/floader.h"
#include "datautil/vntoolrun.h"
#include "datautil/fxlssetup.h"
#include "editors/objects/fseq.h"
#include "main/fcomment.h"
#include "main/fgrant.h"
#include "main/fmatrix.h"
#include "main/vnprogram.h"
#include "options/fscriptoption.h"
#include "sqltools/fexecproc.h"
#include "sqltools/fexecscr.h"
#include "sqltools/ffield.h"
#include "sqltools/fsql.h"
#include "tuning/fdbtest.h"
#include "tuning/findexadviser.h"
#include "tuning/fsqlcrud.h"
#include "tuning/fperform.h"
#include "tuning/fsqlcatch.h"
#include "tuning/fstatspack.h"
#include "tuning/ftrace.h"

int main(int argc, char **argv)
{
    vn::RegisterOptionWindows();
    vn::RegisterObjectEditors();
    vn::RegisterMatrixWindow();
    vn::RegisterGrantWindow();
    vn::RegisterCommentWindow();
    vn::RegisterSQLWindow();
    vn::RegisterIndexAdviser();
    vn::TfrmDataGenerate::Register();
    vn::RegisterXLSSetup();
    vn::RegisterDefinitionSheets();
    vn::TfrmLoader::Register();
    vn::TfrmExp::Register();
    vn::TfrmComp::Register();
    vn::RegisterAdminWindows();
    vn::RegisterDatabaseWindow();
    vn::RegisterPerformanceMonitor();
    vn::RegisterLoadTestWindow();
    vn::RegisterSQLCatchWindow();
    vn::RegisterStatsPackWindow();
    vn::RegisterSQLCRUDWindow();
    vn::RegisterSessionWindows();
    vn::TfrmTrace::Register();
    vn::RegisterExecScriptWindow();
    vn::RegisterExecProcWindow();
    vn::RegisterFieldWindow();
    // Parameter files that a killed run left, passwords and all, go first.
    return vn::ProgramMain(argc, argv, [](QApplication &) { vn::ClearToolPrivateFolders(); });
}
