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

// A page file mapped read-only: its bytes come straight from the file cache, with no copy into
// memory of the host's own (as libtiff's tools read their files).
class CMappedPage {
public:
    CMappedPage() = default;
    CMappedPage(const CMappedPage&) = delete;
    CMappedPage& operator=(const CMappedPage&) = delete;
    ~CMappedPage()
    {
        if (m_pv != nullptr)
            munmap(m_pv, m_cb);
    }

    // False when the file cannot be read or is empty.
    bool Map(const char* pszPath)
    {
        const CUniqueFd fd(open(pszPath, O_RDONLY | O_CLOEXEC));
        struct stat st{};
        if (!fd || fstat(fd.Get(), &st) != 0 || st.st_size <= 0)
            return false;
        void* const pv = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.Get(), 0);
        if (pv == MAP_FAILED)
            return false;
        m_pv = pv;
        m_cb = static_cast<size_t>(st.st_size);
        return true;
    }

    std::span<const BYTE> Bytes() const { return {static_cast<const BYTE*>(m_pv), m_cb}; }

private:
    void* m_pv = nullptr;
    size_t m_cb = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: OrvFormatHost <formatter .vpi> <document> <page TIFF>...\n", stderr);
        return 2;
    }
    LogInit(nullptr, 3, nullptr, nullptr);
    std::vector<CMappedPage> aFiles(static_cast<size_t>(argc - 3));
    std::vector<std::span<const BYTE>> aPages;
    for (int i = 3; i < argc; ++i) {
        CMappedPage& file = aFiles[static_cast<size_t>(i - 3)];
        if (!file.Map(argv[i])) {
            std::fprintf(stderr, "OrvFormatHost: cannot read %s\n", argv[i]);
            return 1;
        }
        aPages.push_back(file.Bytes());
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
