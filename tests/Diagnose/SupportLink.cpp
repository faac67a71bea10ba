// The record tests' sandboxed application-data folder and the dialog tests' drive helpers,
// compiled into this test program too.
#include "Records/AppDataSandbox.cpp"
#include "Dialogs/DialogTestSupport.cpp"
