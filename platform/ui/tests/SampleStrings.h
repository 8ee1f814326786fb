// The string numbers of the sample sheet and wizard; the English table is in SampleStrings.cpp,
// the German language library's in SampleStrings_de.cpp.
#pragma once

#include <orv/platform/Types.h>

constexpr UINT IDS_SAMPLE_SHEET = 100;
constexpr UINT IDS_SAMPLE_GENERAL = 101;
constexpr UINT IDS_SAMPLE_ITEMS = 102;
constexpr UINT IDS_SAMPLE_GROUP = 103;
constexpr UINT IDS_SAMPLE_NAME = 104;
constexpr UINT IDS_SAMPLE_RETAIN = 105;
constexpr UINT IDS_SAMPLE_TREE_BOOK = 106;
constexpr UINT IDS_SAMPLE_TREE_TOPIC = 107;
constexpr UINT IDS_SAMPLE_PROGRESS = 108;
constexpr UINT IDS_SAMPLE_WIZARD = 110;
constexpr UINT IDS_SAMPLE_INTRO = 111;
constexpr UINT IDS_SAMPLE_CHOICE = 112;
constexpr UINT IDS_SAMPLE_INFRARED = 113;
constexpr UINT IDS_SAMPLE_SERIAL = 114;
constexpr UINT IDS_SAMPLE_CONFIRM_TITLE = 115;
constexpr UINT IDS_SAMPLE_CONFIRM = 116;
constexpr UINT IDS_SAMPLE_BACK = 120;
constexpr UINT IDS_SAMPLE_NEXT = 121;
constexpr UINT IDS_SAMPLE_FINISH = 122;
constexpr UINT IDS_SAMPLE_CANCEL = 123;
