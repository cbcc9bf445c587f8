#include "editors/objects/fseq.h"
#include "main/vnprogram.h"

int main(int argc, char **argv)
{
    vn::RegisterObjectEditors();
    return vn::ProgramMain(argc, argv);
}
