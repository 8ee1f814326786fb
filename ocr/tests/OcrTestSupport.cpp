/*
 * Helpers shared by the recognition tests: they write pages as a PDF with CKes2PDF, run
 * OcrMakeSearchable between two files opened as descriptors, read a file whole, and inspect a PDF
 * through libqpdf. PartsOf reports, page by page, whether a font resource is present, the /Rotate
 * value and the still-encoded image streams, so tests can compare documents byte for byte.
 */
#include "OcrTestSupport.h"

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "formatters/Kes2PDF.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

HRESULT WritePdf(const std::string& strPath, std::vector<fixtures::Page> aPages)
{
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!hFile)
        return E_FAIL;
    CKes2PDF writer;
    const DocInfo docInfo{1, hFile.Get()};
    HRESULT hr = writer.BeginDoc(&docInfo);
    // The loop stops at the first failing page; pages are numbered from 1 and each carries the
    // total count.
    for (size_t i = 0; SUCCEEDED(hr) && i < aPages.size(); ++i) {
        const PageInfo pageInfo{1, static_cast<WORD>(i + 1), static_cast<WORD>(aPages.size()),
                                static_cast<DWORD>(aPages[i].aby.size()), aPages[i].aby.data()};
        hr = writer.NewPage(&pageInfo);
    }
    DWORD dwSize = 0;
    // EndDoc still runs after a failed page, and the earlier failure takes precedence over
    // EndDoc's.
    const HRESULT hrEnd = writer.EndDoc(&dwSize);
    return FAILED(hr) ? hr : hrEnd;
}

OcrResult MakeSearchable(const std::string& strIn, const std::string& strOut, const OcrSettings& settings,
                         const OcrProgress& fnProgress)
{
    const int fdIn = open(strIn.c_str(), O_RDONLY | O_CLOEXEC);
    const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    OcrResult result;
    // If either open fails, the test records a non-fatal failure and gets a default OcrResult;
    // whichever descriptor did open is still closed.
    if (fdIn >= 0 && fdOut >= 0)
        result = OcrMakeSearchable(fdIn, fdOut, settings, fnProgress);
    else
        ADD_FAILURE() << "cannot open " << strIn << " or " << strOut;
    if (fdIn >= 0)
        close(fdIn);
    if (fdOut >= 0)
        close(fdOut);
    return result;
}

std::string ReadFileBytes(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

DocumentParts PartsOf(const std::string& strPath)
{
    QPDF pdf;
    pdf.processFile(strPath.c_str());
    DocumentParts parts;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle object = page.getObjectHandle();
        // Only the presence of a /Font entry in the page resources counts as a text layer.
        parts.abTextLayer.push_back(object.getKey("/Resources").hasKey("/Font"));
        parts.aiRotate.push_back(object.getKey("/Rotate").isInteger() ? object.getKey("/Rotate").getIntValueAsInt() : 0);
        for (auto& [strName, image] : page.getImages()) {
            // Raw stream data stays in its stored coding, such as group 4 or JPEG, so equal
            // entries mean identical stored bytes.
            const std::shared_ptr<Buffer> pData = image.getRawStreamData();
            parts.aImages.emplace_back(reinterpret_cast<const char*>(pData->getBuffer()), pData->getSize());
        }
    }
    return parts;
}
