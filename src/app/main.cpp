#include "main/vnprogram.h"

int main(int argc, char **argv)
{
    return vn::ProgramMain(argc, argv);
}
