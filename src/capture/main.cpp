#include "capturemain.h"

int main()
{
    return CaptureMain::main();
}
