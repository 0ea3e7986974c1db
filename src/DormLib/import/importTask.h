#pragma once

#include <QRunnable>

// One unit of import or save work. Runs on the global thread pool and is deleted once run, or at
// once on the calling thread when multithreading is off. Work on the pool never touches
// the database connection: it hands its results to the connection's thread.
class ImportTask : public QRunnable
{
public:
    ImportTask() { setAutoDelete(true); }
    ~ImportTask() override = default;

    void run() override = 0;

private:
    Q_DISABLE_COPY(ImportTask)
};
