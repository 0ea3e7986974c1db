#pragma once

#include <QSize>
#include <QString>

// A process has one set of screens: a case that needs a screen of a given size runs again in a child
// of this test executable on the offscreen platform with one screen of that size.
namespace testfiles {

// The size of the child's screen, as "1366x728", when this process is such a child; empty otherwise.
QString screenOfChild();

// Runs test function:tag of testName (as "tst_mainWindowFrame") again in a child whose one screen is
// of size; the child's output when the case did not pass, empty when it passed.
QString failureOnScreen(const QString &testName, const QString &testClass, const QString &function,
                        const QSize &size);

} // namespace testfiles
