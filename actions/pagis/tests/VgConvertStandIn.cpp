// A stand-in for Pagis's converter "VgConvert.exe", for the tests of the Pagis action (the tests
// link it under that name into a Pagis folder of their own). Called as the action calls the
// converter: "/s" <input TIFF> <option> "/f<output>". It reads the TIFF and writes it to the
// output unchanged, so that a test can read the pages it finds in the inbox. Driven by its
// environment:
//   ORV_VGCONVERT_MODE     "fail": writes half the output, then exits with 2; "hang": waits
//                          (at most 60 s) to be killed; "nothing": exits with 0, writing nothing
//   ORV_VGCONVERT_RECORD   file to write its arguments to, each ended by a NUL byte
//   ORV_VGCONVERT_PID      file to write its process id to
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string Getenv(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz ? psz : "";
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::string strRecord = Getenv("ORV_VGCONVERT_RECORD"); !strRecord.empty()) {
        std::ofstream record(strRecord, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            record << argv[i] << '\0';
    }
    if (const std::string strPid = Getenv("ORV_VGCONVERT_PID"); !strPid.empty())
        std::ofstream(strPid) << getpid();
    if (argc != 5 || std::strcmp(argv[1], "/s") != 0 || std::strncmp(argv[4], "/f", 2) != 0)
        return 64;
    const std::string strMode = Getenv("ORV_VGCONVERT_MODE");
    if (strMode == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    if (strMode == "nothing")
        return 0;

    std::ifstream input(argv[2], std::ios::binary);
    const std::string strTiff((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (!input || strTiff.compare(0, 4, std::string("II*\0", 4)) != 0)
        return 3;   // no little-endian TIFF
    const bool bFail = strMode == "fail";
    std::ofstream output(argv[4] + 2, std::ios::binary | std::ios::trunc);
    output.write(strTiff.data(), static_cast<std::streamsize>(bFail ? strTiff.size() / 2 : strTiff.size()));
    output.close();
    if (!output)
        return 4;
    return bFail ? 2 : 0;
}
