#pragma once
// Included ahead of every QtTest source. The tests of one folder are linked
// into one executable; QTEST_MAIN then registers the test instead of
// defining main(), and the executable runs the test named by its first
// argument (vn_qtest_main.cpp), each in a process of its own as before.
// A unity build compiles several test files as one: the names made here
// carry the test class's name, which is unique within the executable.
#include <QtTest/qtest.h>

bool vn_qtest_add(const char *sourceFile, int (*run)(int argc, char **argv));

#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
    static int vn_qtest_run_##TestObject(int argc, char *argv[]) \
    { \
        TESTLIB_SELFCOVERAGE_START(#TestObject) \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
        __VA_ARGS__ \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    } \
    [[maybe_unused]] static const bool vn_qtest_registered_##TestObject = \
        vn_qtest_add(__FILE__, vn_qtest_run_##TestObject);
