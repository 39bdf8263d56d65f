/*
 * Program entry; CaptureMain::main ends the process itself and never returns here.
 */
#include "capture/capturemain.h"

int main()
{
    return CaptureMain::main();
}
