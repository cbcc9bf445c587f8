#include "editors/objects/fseq.h"
#include "main/vnprogram.h"
#include "options/fscriptoption.h"

int main(int argc, char **argv)
{
    vn::RegisterOptionWindows();
    vn::RegisterObjectEditors();
    return vn::ProgramMain(argc, argv);
}
