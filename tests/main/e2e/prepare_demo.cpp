// Opens the demo database (made on first use in VARNOLT_SIM_DIR) as the
// program would and names the account that the operating system's user logs
// on to with "/"; the database must hold it without help from the test.
#include "engine/demo/demo.h"
#include "engine/engine.h"

#include <cstdio>
#include <exception>
#include <string>

int main()
{
    try {
        auto demo = vnsim::Instance::open("demo");
        const std::string user = vnsim::demoOsAccount(vnsim::osUser());
        if (user.empty()) {
            std::fprintf(stderr, "prepare_demo: no demo account for this user name\n");
            return 1;
        }
        std::printf("%s\n", user.c_str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "prepare_demo: %s\n", e.what());
        return 1;
    }
}
