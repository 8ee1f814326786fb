// What the document writers' tests share: a document written page by page into a new file.
#pragma once

#include <orv/platform/File.h>
#include <orv/platform/Handle.h>

#include "PageGenerator.h"

#include <orv/testing/OrvTest.h>

#include <functional>
#include <string>
#include <vector>

// Writes the pages as one document into a new file at strPath; the first failure, or S_OK.
// wPageCount 0 leaves page index and count at 0 as the formatters do; else the pages are numbered
// from 1. out_pdwSize: the size EndDoc reports. fnAfterPage runs after each page.
template <class TWriter>
HRESULT WriteDocument(TWriter& writer, const std::string& strPath, std::vector<fixtures::Page>& aPages,
                      WORD wPageCount = 0, DWORD* out_pdwSize = nullptr,
                      const std::function<void()>& fnAfterPage = [] {})
{
    CUniqueHandle hFile(CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(hFile);
    const DocInfo docInfo{1, hFile.Get()};
    HRESULT hr = writer.BeginDoc(&docInfo);
    for (size_t i = 0; SUCCEEDED(hr) && i < aPages.size(); ++i) {
        const PageInfo pageInfo{1, static_cast<WORD>(wPageCount == 0 ? 0 : i + 1), wPageCount,
                                static_cast<DWORD>(aPages[i].aby.size()), aPages[i].aby.data()};
        hr = writer.NewPage(&pageInfo);
        fnAfterPage();
    }
    DWORD dwSize = 0;
    const HRESULT hrEnd = writer.EndDoc(&dwSize);
    EXPECT_TRUE(SUCCEEDED(hr) || FAILED(hrEnd)) << "a document with a refused page is not complete";
    if (out_pdwSize != nullptr)
        *out_pdwSize = dwSize;
    return FAILED(hr) ? hr : hrEnd;
}
