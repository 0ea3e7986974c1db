#include "support/testMain.h"

// The one main of an area's test executable.
int main(int argc, char *argv[])
{
    return quilmtest::runRegisteredTest(argc, argv);
}
