// OrvFormatHost: writes page TIFF files into one document through a formatter plug-in, as the
// save action does; the benchmark runs it as the other tools run, one process per document.
//     OrvFormatHost <formatter .vpi> <document> <page TIFF>...
// Exit status: 0 written, 1 failed (the document is not left behind), 2 wrong arguments.
#include "FormatHost.h"

#include <orv/platform/UniqueFd.h>

#include "common/LogClient.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

ORV_LOG_MODULE_TEXT("ORVFORMATHST");

namespace {

// The page files mapped read-only, each whole and at once: their bytes come straight from the
// file cache, with no copy and no memory of the host's own to clear (as libtiff's tools read
// theirs). The mappings last until the process ends, which takes them down together, cheaper
// than one by one. Empty when a file cannot be read.
std::vector<std::span<const BYTE>> MapPageFiles(char** apszPaths, int nPaths)
{
    std::vector<std::span<const BYTE>> aPages;
    for (int i = 0; i < nPaths; ++i) {
        const CUniqueFd fd(open(apszPaths[i], O_RDONLY | O_CLOEXEC));
        struct stat st{};
        if (!fd || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            return {};
        const size_t cb = static_cast<size_t>(st.st_size);
        void* const pv = mmap(nullptr, cb, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.Get(), 0);
        if (pv == MAP_FAILED)
            return {};
        aPages.emplace_back(static_cast<const BYTE*>(pv), cb);
    }
    return aPages;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: OrvFormatHost <formatter .vpi> <document> <page TIFF>...\n", stderr);
        return 2;
    }
    LogInit(nullptr, 3, nullptr, nullptr);
    const std::vector<std::span<const BYTE>> aPages = MapPageFiles(argv + 3, argc - 3);
    if (aPages.empty()) {
        std::fputs("OrvFormatHost: cannot read the page files\n", stderr);
        return 1;
    }
    std::error_code error;
    const std::string strPlugIn = std::filesystem::absolute(argv[1], error).string();
    const HRESULT hr = FormatHostWrite(strPlugIn, argv[2], aPages);
    if (FAILED(hr)) {
        std::fprintf(stderr, "OrvFormatHost: writing %s failed = %lXh\n", argv[2], UL(static_cast<DWORD>(hr)));
        return 1;
    }
    return 0;
}
