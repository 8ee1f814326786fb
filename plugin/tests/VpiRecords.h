// Records as a host fills them, for the tests of every host and plug-in: cleared, then the full
// size and the given values.
#pragma once

#include "plugin/VpiSdk.h"

#include <span>
#include <string_view>

inline VpiSdkInitInfo VpiInitRecord(DWORD dwLanguage = VPI_LANGUAGE_ENGLISH)
{
    VpiSdkInitInfo info{};
    info.in_dwSize = VPI_INIT_INFO_SIZE;
    info.in_dwLanguage = dwLanguage;
    return info;
}

inline VpiSdkBeginSessionInfo VpiSessionRecord(DWORD dwDocuments)
{
    VpiSdkBeginSessionInfo info{};
    info.in_dwSize = VPI_BEGIN_SESSION_INFO_SIZE;
    info.in_dwTotalDocuments = dwDocuments;
    return info;
}

inline VpiSdkBeginDocumentInfo VpiDocumentRecord(DWORD dwPages, DWORD dwBytes, std::u16string_view wstrName)
{
    VpiSdkBeginDocumentInfo info{};
    info.in_dwSize = VPI_BEGIN_DOCUMENT_INFO_SIZE;
    info.in_dwTotalPages = dwPages;
    info.in_dwTotalBytes = dwBytes;
    wstrName.copy(info.inout_wszDocumentName, VPI_DOCUMENT_NAME_CCH - 1);
    return info;
}

// The page's bytes must outlive the record.
inline VpiSdkAddPageInfo VpiPageRecord(std::span<const BYTE> abyData)
{
    VpiSdkAddPageInfo info{};
    info.in_dwSize = VPI_ADD_PAGE_INFO_SIZE;
    info.in_dwTotalBytes = static_cast<DWORD>(abyData.size());
    info.in_dwPageFormat = VPI_PAGE_FORMAT_TIFF;
    info.in_pbyPageData = abyData.data();
    return info;
}

inline VpiSdkAddPageInfo VpiPageRecord(std::string_view strData)
{
    return VpiPageRecord(std::span(reinterpret_cast<const BYTE*>(strData.data()), strData.size()));
}
