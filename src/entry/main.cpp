/*
 * Passes the process's arguments to Main::main and returns its exit status.
 */
#include "main.h"

int main(int argc, char *argv[])
{
    return Main::main(argc, argv);
}
