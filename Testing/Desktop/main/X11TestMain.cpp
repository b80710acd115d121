#include "Testing/Desktop/main/X11TestMain.h"

#include <QGuiApplication>

int main(int argc, char **argv) { return Testing::runOnPrivateDesktop<QGuiApplication>(argc, argv); }
