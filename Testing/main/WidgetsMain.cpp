#include "Testing/main/TestMain.h"

#include <QApplication>

int main(int argc, char **argv) { return Testing::runAllTests<QApplication>(argc, argv); }
