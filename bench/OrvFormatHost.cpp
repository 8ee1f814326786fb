// OrvFormatHost: writes page TIFF files into one document through a formatter plug-in, as the
// save action does; the benchmark runs it as the other tools run, one process per document.
//     OrvFormatHost <formatter .vpi> <document> <page TIFF>...
// Exit status: 0 written, 1 failed (the document is not left behind), 2 wrong arguments.
#include "FormatHost.h"

#include "common/LogClient.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

ORV_LOG_MODULE_TEXT("ORVFORMATHST");

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: OrvFormatHost <formatter .vpi> <document> <page TIFF>...\n", stderr);
        return 2;
    }
    LogInit(nullptr, 3, nullptr, nullptr);
    std::vector<std::vector<BYTE>> aPages;
    for (int i = 3; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        aPages.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "OrvFormatHost: cannot read %s\n", argv[i]);
            return 1;
        }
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
