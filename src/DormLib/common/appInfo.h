#pragma once

#include <QString>

// Default name of the data folder: the product folder name, plus the pre-release suffix of a test build.
QString getDataFolderName();
