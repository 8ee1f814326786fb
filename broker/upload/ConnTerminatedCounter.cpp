/*
 * Counts live counter objects in one global: each construction adds one, and each destruction
 * removes one without going below zero.
 */
#include "broker/upload/ConnTerminatedCounter.h"

namespace {
int g_nOpenDialogs = 0;   // user-interface thread only
}

CConnTerminatedCounter::CConnTerminatedCounter()
{
    ++g_nOpenDialogs;
}

CConnTerminatedCounter::~CConnTerminatedCounter()
{
    if (g_nOpenDialogs > 0)
        --g_nOpenDialogs;
}

int CConnTerminatedCounter::OpenDialogs()
{
    return g_nOpenDialogs;
}
