// The failure the room's parts throw: its kind and its one-line text, which OcrMakeSearchable
// returns as its result.
#pragma once

#include "ocr/OcrSearchable.h"

#include <stdexcept>
#include <string>

class COcrFailure : public std::runtime_error {
public:
    COcrFailure(EOcrError e, const std::string& strText) : std::runtime_error(strText), eError(e) {}

    EOcrError eError;
};
