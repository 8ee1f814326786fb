// Writes the fuzz targets' seed corpora, so that a run starts from real input instead of an empty
// corpus: pages as the appliance sends them (bilevel G4 and LZW, grey LZW, JPEG and uncompressed,
// several strips, both byte orders, with and without a thumbnail), queued documents made of them
// by the TIFF writer, the pages as the PDF writer's documents, the LZW strips inside them, a
// session's upload objects and its OBEX packets as they travel, the appliance's IrLAP frames of a
// connection and a session, alone and on the line, and language files.
//
// Usage: OrvFuzzSeeds <folder>; each target's seeds land in <folder>/<target>/.
#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "IrlapSeeds.h"
#include "ObexPackets.h"
#include "PageGenerator.h"
#include "Sir.h"
#include "UploadObjects.h"
#include "common/LogClient.h"
#include "formatters/Kes2PDF.h"
#include "formatters/Kes2TIF.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

ORV_LOG_MODULE_TEXT("FUZZSEEDS");

namespace {

using fixtures::Bytes;
using fixtures::ECompression;

std::filesystem::path g_folder;

void Write(const char* pszTarget, const std::string& strName, const Bytes& aby)
{
    const std::filesystem::path folder = g_folder / pszTarget;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / strName, std::ios::binary).write(reinterpret_cast<const char*>(aby.data()),
                                                              static_cast<std::streamsize>(aby.size()));
}

fixtures::Image MakeImage(ECompression eCompression, DWORD dwWidth, DWORD dwHeight, DWORD dwBits, DWORD dwRowsPerStrip,
                          bool bThumbnail)
{
    fixtures::Image image;
    image.picture = fixtures::MakePicture(dwWidth, dwHeight, dwBits, dwWidth * dwHeight);
    image.eCompression = eCompression;
    image.wPhotometric = dwBits == 1 ? 0 : 1;
    image.dwRowsPerStrip = dwRowsPerStrip;
    if (bThumbnail)
        image.abyThumbnail = fixtures::MakeThumbnail(16, 12);
    return image;
}

struct NamedPage {
    std::string strName;
    fixtures::PageLayout layout;
    fixtures::Page page;
};

// Small pictures: a run mutates every byte of a seed, and the largest seed sets the longest input.
std::vector<NamedPage> Pages()
{
    std::vector<NamedPage> aPages;
    const auto fnAdd = [&](std::string strName, bool bBigEndian, std::vector<fixtures::Image> aImages) {
        const fixtures::PageLayout layout{bBigEndian, std::move(aImages)};
        aPages.push_back({std::move(strName), layout, fixtures::MakePage(layout)});
    };
    fnAdd("g4-le-thumbnail", false, {MakeImage(ECompression::G4, 96, 64, 1, 0, true)});
    fixtures::Image reversed = MakeImage(ECompression::G4, 96, 40, 1, 0, false);
    reversed.wFillOrder = 2;
    fnAdd("g4-be-fillorder2", true, {reversed});
    fixtures::Image shortTable = MakeImage(ECompression::Lzw, 78, 48, 1, 16, false);
    shortTable.wStripTableType = 3;
    fnAdd("lzw-bilevel-3strips-le", false, {shortTable});
    fixtures::Image predicted = MakeImage(ECompression::Lzw, 43, 30, 8, 10, true);
    predicted.wPredictor = 2;
    fnAdd("lzw-grey8-3strips-predictor-be-thumbnail", true, {predicted});
    fnAdd("lzw-grey4-le", false, {MakeImage(ECompression::Lzw, 36, 30, 4, 0, false)});
    fnAdd("jpeg-grey8-2strips-be", true, {MakeImage(ECompression::Jpeg, 32, 32, 8, 16, false)});
    fnAdd("g4-and-lzw-grey-le-thumbnail", false,
          {MakeImage(ECompression::G4, 64, 32, 1, 0, true), MakeImage(ECompression::Lzw, 43, 20, 8, 0, false)});
    fnAdd("none-grey8-2strips-le", false, {MakeImage(ECompression::None, 30, 16, 8, 8, false)});
    // One JPEG stream: the TIFF documents' readers take no JPEG image of several.
    fnAdd("jpeg-grey8-le", false, {MakeImage(ECompression::Jpeg, 40, 24, 8, 0, false)});
    return aPages;
}

// A queued document of the pages, as the store action writes one.
Bytes QueuedDocument(const std::vector<const fixtures::Page*>& apPages)
{
    const std::filesystem::path path = g_folder / "document.tmp";
    {
        CUniqueHandle hFile(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        CKes2TIF writer(CKes2TIF::EThumbnail::Keep);
        DWORD cbTotal = 0;
        for (const fixtures::Page* pPage : apPages)
            cbTotal += static_cast<DWORD>(pPage->aby.size());
        const DocInfo docInfo{cbTotal, hFile.Get()};
        bool bWritten = SUCCEEDED(writer.BeginDoc(&docInfo));
        for (size_t i = 0; bWritten && i < apPages.size(); ++i) {
            Bytes abyPage = apPages[i]->aby;
            const PageInfo pageInfo{1, static_cast<WORD>(i + 1), static_cast<WORD>(apPages.size()),
                                    static_cast<DWORD>(abyPage.size()), abyPage.data()};
            bWritten = SUCCEEDED(writer.NewPage(&pageInfo));
        }
        DWORD dwSize = 0;
        if (!bWritten || FAILED(writer.EndDoc(&dwSize)))
            throw std::runtime_error("the TIFF writer refused a seed page");
    }
    std::ifstream file(path, std::ios::binary);
    Bytes aby((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return aby;
}

// The LZW target's input: the width code ((width - 1) / 7), the rows - 1, the bits code (0: 1,
// 1: 4, 2: 8) with the fill order (4: reversed), then one strip of an LZW page.
void WriteLzwStrips(const NamedPage& named)
{
    for (size_t iIfd = 0; iIfd < named.page.aIfds.size(); ++iIfd) {
        const fixtures::Image& image = named.layout.aImages[iIfd];
        const fixtures::IfdLayout& ifd = named.page.aIfds[iIfd];
        const DWORD dwWidth = image.picture.dwWidth, dwHeight = image.picture.dwHeight;
        if (image.eCompression != ECompression::Lzw || (dwWidth - 1) % 7 != 0)
            continue;
        const DWORD dwRowsPerStrip = image.dwRowsPerStrip == 0 ? dwHeight : image.dwRowsPerStrip;
        for (size_t iStrip = 0; iStrip < ifd.adwStripOffsets.size(); ++iStrip) {
            const DWORD dwRows = std::min<DWORD>(dwRowsPerStrip, dwHeight - static_cast<DWORD>(iStrip) * dwRowsPerStrip);
            const BYTE byBits = image.picture.dwBitsPerSample == 1 ? 0 : image.picture.dwBitsPerSample == 4 ? 1 : 2;
            Bytes aby = {static_cast<BYTE>((dwWidth - 1) / 7), static_cast<BYTE>(dwRows - 1),
                         static_cast<BYTE>(byBits | (image.wFillOrder == 2 ? 4 : 0))};
            const auto itStrip = named.page.aby.begin() + ifd.adwStripOffsets[iStrip];
            aby.insert(aby.end(), itStrip, itStrip + ifd.adwStripByteCounts[iStrip]);
            Write("FuzzLzw", named.strName + "-" + std::to_string(iIfd) + "-" + std::to_string(iStrip), aby);
        }
    }
}

struct UploadObject {
    const char* pszType;
    Bytes aby;
};

DWORD TotalSize(const std::vector<const Bytes*>& apPages)
{
    DWORD cb = 0;
    for (const Bytes* pPage : apPages)
        cb += static_cast<DWORD>(pPage->size());
    return cb;
}

// A session of the documents, each given by its pages, as the appliance sends it.
std::vector<UploadObject> UploadSession(const std::vector<std::vector<const Bytes*>>& aDocuments)
{
    DWORD cbSession = 0;
    WORD nPages = 0;
    for (const std::vector<const Bytes*>& apPages : aDocuments) {
        cbSession += TotalSize(apPages);
        nPages = static_cast<WORD>(nPages + apPages.size());
    }
    std::vector<UploadObject> aObjects;
    aObjects.push_back({appliance::UPLOAD_HEADER_TYPE,
                        appliance::UploadSessionHeader({1, 0, 0, cbSession, static_cast<WORD>(aDocuments.size()), nPages})});
    for (size_t iDocument = 0; iDocument < aDocuments.size(); ++iDocument) {
        const std::vector<const Bytes*>& apPages = aDocuments[iDocument];
        aObjects.push_back({appliance::UPLOAD_HEADER_TYPE,
                            appliance::UploadDocumentHeader({static_cast<WORD>(iDocument + 1), TotalSize(apPages),
                                                             static_cast<WORD>(apPages.size())})});
        for (size_t iPage = 0; iPage < apPages.size(); ++iPage) {
            appliance::PageHeader header;
            header.wPageNumber = static_cast<WORD>(iPage + 1);
            header.dwValue1 = static_cast<DWORD>(apPages[iPage]->size());
            aObjects.push_back({appliance::UPLOAD_HEADER_TYPE, appliance::UploadPageHeader(header)});
            aObjects.push_back({appliance::UPLOAD_PAGE_TYPE, *apPages[iPage]});
        }
    }
    return aObjects;
}

// The upload session target's operations (see FuzzUploadSession.cpp): [operation][length, 2 bytes][data].
void AppendOperation(Bytes& aby, BYTE byOperation, const Bytes& abyData = {})
{
    aby.push_back(byOperation);
    appliance::Append16(aby, static_cast<WORD>(abyData.size()));
    appliance::AppendBytes(aby, abyData);
}

void WriteUploadSessions(const std::vector<UploadObject>& aObjects)
{
    constexpr BYTE HEADER = 0, PAGE = 1, PROGRESS = 3, SCRIPT = 4, END = 6;
    constexpr BYTE ADD_PAGE = 3 << 3, BEGIN_SESSION = 1 << 3, MESSAGE = 2 << 3;
    const auto fnObjects = [&](Bytes& aby, bool bProgress) {
        for (const UploadObject& object : aObjects) {
            const bool bPage = std::string_view(object.pszType) == appliance::UPLOAD_PAGE_TYPE;
            if (bPage && bProgress) {
                for (BYTE byTenths = 2; byTenths <= 9; byTenths += 7)
                    AppendOperation(aby, static_cast<BYTE>(PROGRESS | (byTenths + 2) << 3));
            }
            AppendOperation(aby, bPage ? PAGE : HEADER, object.aby);
        }
    };
    Bytes abySession;
    fnObjects(abySession, true);
    AppendOperation(abySession, END);
    Write("FuzzUploadSession", "session", abySession);

    Bytes abyFull;   // every page finds the disk full; the session is cancelled and the next one runs
    AppendOperation(abyFull, static_cast<BYTE>(SCRIPT | ADD_PAGE), {0, 0});
    fnObjects(abyFull, false);
    AppendOperation(abyFull, END | 2 << 3);
    fnObjects(abyFull, false);
    Write("FuzzUploadSession", "disk-full", abyFull);

    Bytes abyDeclined;   // the plug-in declines the session with a message
    AppendOperation(abyDeclined, static_cast<BYTE>(5 | MESSAGE));
    AppendOperation(abyDeclined, static_cast<BYTE>(SCRIPT | BEGIN_SESSION), {0});
    fnObjects(abyDeclined, false);
    Write("FuzzUploadSession", "declined", abyDeclined);
}

// The session's OBEX packets as the appliance sends them: CONNECT, each object's PUTs, DISCONNECT.
std::vector<Bytes> ObexSession(const std::vector<UploadObject>& aObjects, DWORD cbMaxPacket)
{
    std::vector<Bytes> aPackets = {appliance::ObexConnect(static_cast<WORD>(cbMaxPacket), appliance::ObexText("Kesta"))};
    for (const UploadObject& object : aObjects) {
        for (Bytes& abyPacket : appliance::ObexPutPackets(appliance::ObexType(object.pszType), object.aby, cbMaxPacket))
            aPackets.push_back(std::move(abyPacket));
    }
    aPackets.push_back(appliance::ObexDisconnect());
    return aPackets;
}

void WriteObexSessions(const std::vector<UploadObject>& aObjects)
{
    for (const DWORD cbMaxPacket : {512u, 4096u}) {
        const std::vector<Bytes> aPackets = ObexSession(aObjects, cbMaxPacket);
        const std::string strName = "session-" + std::to_string(cbMaxPacket);
        Bytes abyStream;
        for (const Bytes& abyPacket : aPackets)
            appliance::AppendBytes(abyStream, abyPacket);
        Write("FuzzIrPacketReader", strName, abyStream);

        // The OBEX receiver's operations: blocks of up to 255 bytes (operation 0), each packet's
        // answer sent (operation 3).
        Bytes abyOperations;
        for (const Bytes& abyPacket : aPackets) {
            for (size_t i = 0; i < abyPacket.size(); i += 255) {
                const size_t cb = std::min<size_t>(255, abyPacket.size() - i);
                abyOperations.push_back(0);
                abyOperations.push_back(static_cast<BYTE>(cb));
                abyOperations.insert(abyOperations.end(), abyPacket.begin() + i, abyPacket.begin() + i + cb);
            }
            abyOperations.insert(abyOperations.end(), {3, 0});
        }
        Write("FuzzObxReceiver", strName, abyOperations);
    }
}

// The IrLAP station's and the SIR framing's seeds from a session carrying the packets. The SIR
// target's largest capacity, 65 bytes with the check sequence, holds every frame of packets of up
// to 61 bytes.
void WriteIrlapSessions(const std::vector<Bytes>& aPackets)
{
    const IrlapRecording session = RecordIrlapSession(aPackets);
    Write("FuzzIrlapStation", "session", session.abyOperations);
    const std::vector<Bytes> aFirstPackets(aPackets.begin(), aPackets.begin() + std::min<size_t>(5, aPackets.size()));
    Write("FuzzIrlapStation", "busy-host", RecordIrlapBusyHost(aFirstPackets).abyOperations);
    Write("FuzzIrlapStation", "silent-appliance", RecordIrlapSilentAppliance(aPackets.front()).abyOperations);
    for (const DWORD nExtraBofs : {0u, 10u}) {
        Bytes abyLine = {63};   // capacity 2 + 63
        for (const Bytes& abyFrame : session.aFrames)
            appliance::AppendBytes(abyLine, appliance::SirWrap(abyFrame, nExtraBofs));
        Write("FuzzSirFraming", "session-" + std::to_string(nExtraBofs) + "-extra-bofs", abyLine);
    }
}

// The page as our PDF writer's document, which text recognition reads back.
void WritePdfDocument(const NamedPage& named)
{
    const std::filesystem::path folder = g_folder / "FuzzOcrPdfPages";
    std::filesystem::create_directories(folder);
    const std::string strPath = (folder / (named.strName + ".pdf")).string();
    const CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    CKes2PDF writer;
    const DocInfo docInfo{1, hFile.Get()};
    Bytes abyPage = named.page.aby;
    const PageInfo pageInfo{1, 0, 0, static_cast<DWORD>(abyPage.size()), abyPage.data()};
    DWORD dwSize = 0;
    if (!hFile || FAILED(writer.BeginDoc(&docInfo)) || FAILED(writer.NewPage(&pageInfo)) ||
        FAILED(writer.EndDoc(&dwSize)))
        throw std::runtime_error("writing " + strPath + " failed");
}

void WriteText(const char* pszTarget, const std::string& strName, std::string_view sv)
{
    Write(pszTarget, strName, Bytes(sv.begin(), sv.end()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: OrvFuzzSeeds <folder>\n");
        return 2;
    }
    g_folder = argv[1];
    _LogInit("/dev/null", 0, nullptr, nullptr);
    try {
        const std::vector<NamedPage> aPages = Pages();
        for (const NamedPage& named : aPages) {
            for (const char* pszTarget : {"FuzzTiffReader", "FuzzTiffWriter", "FuzzPdfWriter"})
                Write(pszTarget, named.strName + ".tif", named.page.aby);
        }
        for (const NamedPage& named : aPages) {
            WriteLzwStrips(named);
            WritePdfDocument(named);
        }
        Write("FuzzKtfReader", "one-page.ktf", QueuedDocument({&aPages[0].page}));
        Write("FuzzKtfReader", "three-pages.ktf", QueuedDocument({&aPages[0].page, &aPages[3].page, &aPages[6].page}));
        const std::vector<UploadObject> aObjects =
            UploadSession({{&aPages[0].page.aby, &aPages[2].page.aby}, {&aPages[4].page.aby}});
        WriteUploadSessions(aObjects);
        WriteObexSessions(aObjects);
        WriteIrlapSessions(ObexSession(UploadSession({{&aPages[1].page.aby}}), 61));
        // A buffer of 16 characters; the language file's entry, comments, quotes and blanks.
        WriteText("FuzzProfile", "language", "\x10OrvShared\nLanguage\n\xEF\xBB\xBF; languages\r\n[Other]\r\n"
                                             "Language=fr\r\n[ OrvShared ]\r\n  language = \"de\" \r\nLanguage=en\r\n");
        // Found by fuzzing: a section without a name, asked for by an empty name.
        WriteText("FuzzProfile", "nameless-section", "\x10\nk\n[ ]\nk=v\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "OrvFuzzSeeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
