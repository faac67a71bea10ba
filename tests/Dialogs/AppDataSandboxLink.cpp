// The record tests' sandboxed application-data folder, compiled into this test program too.
#include "Records/AppDataSandbox.cpp"
