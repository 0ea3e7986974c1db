#pragma once

#include "support/loaderImportFixture.h"
#include "support/sleepstage/fileImport.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace fileimport {

// A loader that records what each file's import answered.
template <typename Loader>
class Recording : public Loader
{
public:
    int OpenFile(const QString &path) override
    {
        results.append(Loader::OpenFile(path));
        return results.last();
    }
    QList<int> results;
};

// What each test of a file loader starts with: a fresh stored profile, a folder for the files and
// a recording loader of the kind, which the fixture owns.
template <typename Loader>
struct Harness
{
    std::unique_ptr<LoaderImportFixture> fixture;
    std::unique_ptr<QTemporaryDir> dir;
    Recording<Loader> *loader = nullptr;

    bool open()
    {
        fixture = std::make_unique<LoaderImportFixture>();
        auto made = std::make_unique<Recording<Loader>>();
        loader = made.get();
        dir = std::make_unique<QTemporaryDir>();
        return fixture->open(std::move(made)) && dir->isValid();
    }
    void close()
    {
        fixture.reset();
        dir.reset();
        loader = nullptr;
    }
    int import(const QStringList &paths) { return importFiles(fixture->profile(), *loader, paths); }
};

} // namespace fileimport
