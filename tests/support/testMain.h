#pragma once

// Test classes of one area share an executable; each CTest test runs one class in its own process,
// so a class still starts from a fresh application and fresh static state.
//
// A test file ends with QUILM_TEST_MAIN(Class) (widgets application) or QUILM_TEST_GUILESS_MAIN(Class)
// in place of QTEST_MAIN / QTEST_GUILESS_MAIN; the class is registered under the file's base name.

#include <QtTest/QTest>

namespace quilmtest {

enum class AppKind { Gui, Guiless };
using RunTest = int (*)(int argc, char **argv);

bool registerTest(const char *file, AppKind kind, RunTest run);

// Runs the test named by argv[1] with the remaining arguments; lists the names when none matches.
int runRegisteredTest(int argc, char **argv);

template <typename TestObject>
int runTestObject(int argc, char **argv)
{
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace quilmtest

#define QUILM_TEST_REGISTER(TestObject, kind)                                                                \
    namespace {                                                                                                \
    const bool quilmTestRegistered = quilmtest::registerTest(__FILE__, kind,                                   \
                                                             &quilmtest::runTestObject<TestObject>);          \
    }

#define QUILM_TEST_MAIN(TestObject) QUILM_TEST_REGISTER(TestObject, quilmtest::AppKind::Gui)
#define QUILM_TEST_GUILESS_MAIN(TestObject) QUILM_TEST_REGISTER(TestObject, quilmtest::AppKind::Guiless)
