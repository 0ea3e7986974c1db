#include "support/testMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace quilmtest {
namespace {

struct Entry
{
    AppKind kind;
    RunTest run;
};

// Filled by static initialisers, before main.
std::map<std::string, Entry> &registry()
{
    static std::map<std::string, Entry> entries;
    return entries;
}

} // namespace

bool registerTest(const char *file, AppKind kind, RunTest run)
{
    const std::string name = QFileInfo(QString::fromUtf8(file)).completeBaseName().toStdString();
    const bool fresh = registry().emplace(name, Entry{kind, run}).second;
    if (!fresh)
        std::fprintf(stderr, "test %s registered twice\n", name.c_str());
    return fresh;
}

int runRegisteredTest(int argc, char **argv)
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s TEST [QtTest options]\ntests:\n", argc > 0 ? argv[0] : "tests");
        for (const auto &entry : registry())
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    // QtTest sees the test's own arguments only; the program name stays first.
    for (int i = 1; i + 1 < argc; ++i)
        argv[i] = argv[i + 1];
    --argc;
    argv[argc] = nullptr;

    std::unique_ptr<QCoreApplication> app;
    if (found->second.kind == AppKind::Gui) {
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return found->second.run(argc, argv);
}

} // namespace quilmtest
