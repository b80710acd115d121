#include "Testing/Desktop/main/X11TestMain.h"

#include <QApplication>

int main(int argc, char **argv) { return Testing::runOnPrivateDesktop<QApplication>(argc, argv); }
