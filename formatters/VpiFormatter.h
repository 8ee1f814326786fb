// The VpiCustom layer shared by the formatter plug-ins OrvK2TIF (single-page TIFF), OrvK2MTF
// (multi-page TIFF) and OrvK2PDF (PDF): each document becomes one file at the exact path the host
// gives, every page of it written by the library's document writer. Our hosts make that file and
// reserve it (OrvReserveFile), and the layer writes that very file, or fails the document; for a
// path that no handle reserves (another host of the plug-in interface) the layer writes a working
// file beside it, which gets the name (a new one, or a regular file's of the user's own) only once
// the document is complete and on the disk, never a link (OrvCreateDocumentFile,
// OrvFinishDocumentFile). What a host killed in the middle of a document left is removed at the
// start of the next session.
//
// Each library supplies, in its own source, its module text, its string table (string 1: its
// description) and its kind below; the layer does the rest. The layer keeps one document at a
// time in module state: no document open (no file, no writer) -> BeginDocument -> open ->
// AddPage ... -> EndDocument -> no document open. Its output file is removed whenever the
// document does not end complete: a failed start, an end with a failure status, a failed end, and
// an unload with the document still open; removed while still open, so that what another put at
// its name meanwhile stays.
#pragma once

#include <orv/platform/Types.h>

#include "formatters/Kes2TIF.h"

#include <memory>

constexpr UINT IDS_FORMATTER_DESCRIPTION = 1;

// A document writer (CKes2TIF or CKes2PDF) driven through one interface.
class CDocumentWriter {
public:
    virtual ~CDocumentWriter() = default;
    virtual HRESULT BeginDoc(const DocInfo* pDocInfo) noexcept = 0;
    virtual HRESULT NewPage(const PageInfo* pPageInfo) noexcept = 0;
    virtual HRESULT EndDoc(DWORD* out_pdwFileSize) noexcept = 0;
};

template <class TWriter>
class CDocumentWriterOf final : public CDocumentWriter {
public:
    HRESULT BeginDoc(const DocInfo* pDocInfo) noexcept override { return m_writer.BeginDoc(pDocInfo); }
    HRESULT NewPage(const PageInfo* pPageInfo) noexcept override { return m_writer.NewPage(pPageInfo); }
    HRESULT EndDoc(DWORD* out_pdwFileSize) noexcept override { return m_writer.EndDoc(out_pdwFileSize); }

private:
    TWriter m_writer;
};

// What sets one formatter library apart.
struct VpiFormatterKind {
    DWORD dwMultiPage;              // reported by VpiCustomInit: 1 hands whole documents over
    const char* pszFileExtension;   // without the dot
    std::unique_ptr<CDocumentWriter> (*pfnCreateWriter)();
};

// Defined once by each library. Hidden: every library has its own.
__attribute__((visibility("hidden"))) extern const VpiFormatterKind g_formatterKind;
