#include "Testing/main/TestMain.h"

#include <QGuiApplication>

int main(int argc, char **argv) { return Testing::runAllTests<QGuiApplication>(argc, argv); }
