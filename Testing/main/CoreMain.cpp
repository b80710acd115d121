#include "Testing/main/TestMain.h"

int main(int argc, char **argv) { return Testing::runAllTests<QCoreApplication>(argc, argv); }
