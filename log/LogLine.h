// The layout of one log line.
//
// MessageMask bits, in this order in the line: 1 date (mm/dd/yy), 2 time (hh:mm:ss, 24 hours),
// 4 the 16-character level text, 8 the process id ("%8.8Xh"), 16 the 12-character module text,
// each followed by two blanks; then ": " (unless the mask is 0 or exactly 32), the text, and with
// bit 32 a newline. With the default mask 63:
//   03/14/24  09:05:07  Error    Api      00001A2Bh  OrvIOB1.exe   : CIOManager::Initialize - ...
#pragma once

#include <orv/platform/Types.h>

#include <ctime>
#include <string>

constexpr DWORD LOG_MASK_DATE = 1;
constexpr DWORD LOG_MASK_TIME = 2;
constexpr DWORD LOG_MASK_LEVEL = 4;
constexpr DWORD LOG_MASK_PROCESS = 8;
constexpr DWORD LOG_MASK_MODULE = 16;
constexpr DWORD LOG_MASK_NEWLINE = 32;
constexpr DWORD LOG_MASK_ALL = 63;

// A formatted message and a whole line each fit 779 characters and the terminator.
constexpr size_t LOG_LINE_SIZE = 780;

// The line a message becomes. A NULL or empty level is written "Unspecified     ", a NULL or
// empty module "XXXXXXXX.XXX", a NULL text as none. A line that would be longer than 779
// characters loses the end of its text but keeps its newline.
std::string LogBuildLine(DWORD in_dwMask, const std::tm& in_tmNow, DWORD in_dwProcessId,
                         const char* in_pszLevel, const char* in_pszModule, const char* in_pszText);
