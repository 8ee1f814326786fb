#include "Link.h"

#include <cerrno>
#include <cstring>

namespace appliance {

void FailErrno(const std::string& strWhat)
{
    throw CLinkError(strWhat + ": " + std::strerror(errno));
}

} // namespace appliance
