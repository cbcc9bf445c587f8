#include <cstdio>

// Until the main window exists the program only says who it is.
int main()
{
    std::printf("Varnolt for Oracle %s\n", VN_VERSION);
    return 0;
}
