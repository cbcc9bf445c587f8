#include "main/vnprogram.h"
#include "options/fscriptoption.h"

int main(int argc, char **argv)
{
    vn::RegisterOptionWindows();
    return vn::ProgramMain(argc, argv);
}
