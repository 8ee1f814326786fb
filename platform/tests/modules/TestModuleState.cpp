// The state of a helper library that every test module links in: each module must keep its own.
#include "TestModule.h"

int g_iTestModuleState = 0;
