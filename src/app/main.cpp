/*
 * Hands over to CorbeliaApp::run(), whose result becomes the exit code.
 */
#include "app/CorbeliaApp.h"

int main(int argc, char** argv)
{
    return corbelia::CorbeliaApp::run(argc, argv);
}
