// Gives the demo database (made on first use in VARNOLT_SIM_DIR) an account
// that the operating system's user logs on to with "/": the state a person
// running the program finds, prepared here for the end-to-end test.
#include "engine/engine.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main()
{
    try {
        const char *os = std::getenv("USER");
        // The server takes the operating system's user name in upper case.
        std::string user = "OPS$";
        for (const char *c = os ? os : ""; *c; ++c)
            user += char(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
        auto demo = vnsim::Instance::open("demo");
        demo->exec("SYS", "CREATE USER \"" + user + "\" IDENTIFIED EXTERNALLY");
        demo->exec("SYS", "GRANT CONNECT TO \"" + user + "\"");
        std::printf("%s\n", user.c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "prepare_demo: %s\n", e.what());
        return 1;
    }
}
