// The frame of a call of the layer that reports failure through its value and the last error.
// Internal to platform/.
#pragma once

#include <orv/platform/LastError.h>

#include <type_traits>

// Runs a call's body and returns what it returns. Inside the layer only a failed allocation
// throws: then the call returns failure, with ERROR_NOT_ENOUGH_MEMORY as the last error.
template <typename Body>
std::invoke_result_t<Body> RunOrOutOfMemory(std::invoke_result_t<Body> failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}
