#include "admin/fdb.h"
#include "admin/vnadmin.h"
#include "admin/vnsessions.h"
#include "datautil/fdatagen.h"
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
#include "tuning/findexadviser.h"
#include "tuning/fsqlcrud.h"
#include "tuning/fperform.h"
#include "tuning/fsqlcatch.h"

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
    vn::RegisterAdminWindows();
    vn::RegisterDatabaseWindow();
    vn::RegisterPerformanceMonitor();
    vn::RegisterSQLCatchWindow();
    vn::RegisterSQLCRUDWindow();
    vn::RegisterSessionWindows();
    vn::RegisterExecScriptWindow();
    vn::RegisterExecProcWindow();
    vn::RegisterFieldWindow();
    return vn::ProgramMain(argc, argv);
}
