// What the layer's library exports. OrvPlatform.so is built with hidden visibility: only the
// declarations of its public headers marked ORV_PLATFORM_API, the calls that programs, modules
// and tests make, can be reached from outside it.
#pragma once

#define ORV_PLATFORM_API __attribute__((visibility("default")))
