// The main() of a folder's QtTest executable: `<executable> tst_name [QtTest
// arguments]` runs the test of tst_name.cpp; without a name it lists them.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Runner = int (*)(int, char **);

std::map<std::string, Runner> &tests()
{
    static std::map<std::string, Runner> all;
    return all;
}

std::string baseName(const char *path)
{
    std::string name(path);
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

bool vn_qtest_add(const char *sourceFile, Runner run)
{
    return tests().emplace(baseName(sourceFile), run).second;
}

int main(int argc, char *argv[])
{
    const auto found = argc > 1 ? tests().find(argv[1]) : tests().end();
    if (found == tests().end()) {
        std::fprintf(stderr, "usage: %s <test> [QtTest arguments]\ntests:\n", argv[0]);
        for (const auto &[name, run] : tests())
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }
    // The test sees itself as the program it used to be: its name is the
    // application's name, and so the name of its settings and its output.
    std::string program(argv[0]);
    const auto slash = program.find_last_of('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + found->first;
    std::vector<char *> args{program.data()};
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return found->second(static_cast<int>(args.size()) - 1, args.data());
}
