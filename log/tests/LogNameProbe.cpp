// Sets up the per-program log of whatever name this program runs under, and writes one line.
#include "common/LogClient.h"
#include "log/OrvLog1.h"

ORV_LOG_MODULE_TEXT("PROBE");

int main()
{
    if (FAILED(_LogInit(nullptr, 3, nullptr, nullptr)))
        return 1;
    return FAILED(LogStatusDev("LogNameProbe - written")) ? 2 : 0;
}
