// The format attribute every printf-like function carries, so that the compiler checks each call's
// arguments against its format ("%lu" takes unsigned long, "%i" int ...).
#pragma once

// iFormat: position of the format argument; iFirst: of the first value, 0 for a va_list.
#define ORV_PRINTF(iFormat, iFirst) __attribute__((format(printf, iFormat, iFirst)))
