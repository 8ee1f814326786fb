// A broker's session of the store action in a process of its own, for the assistant's tests of
// what arrives from another program: one document of the pages and seed given
// (DocumentWithPageThumbnails), queued as the broker queues it. The store action then finds the
// running assistant by its title and posts it the refresh message. Exit code 0 once the document
// is queued, 1 when the session failed, 2 for a wrong command line.
#include "ActionTestSupport.h"
#include "ThumbnailTestSupport.h"
#include "common/LogClient.h"

#include <cstdlib>

ORV_LOG_MODULE_TEXT("STORESESSION");

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const auto nPages = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    const auto dwSeed = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    return fixtures::ActionRunSession("OrvKStor.vpi", {DocumentWithPageThumbnails(nPages, dwSeed)}) == S_OK ? 0 : 1;
}
