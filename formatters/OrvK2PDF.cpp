// OrvK2PDF.vpi: the PDF formatter, one PDF 1.1 file per document.
#include <orv/platform/StringTable.h>

#include "common/LogClient.h"
#include "formatters/Kes2PDF.h"
#include "formatters/VpiFormatter.h"

ORV_LOG_MODULE_TEXT("ORVK2PDF.VPI");
ORV_STRING_TABLE({
    {IDS_FORMATTER_DESCRIPTION, "Adobe Acrobat (*.PDF)"},
});

const VpiFormatterKind g_formatterKind = {1, "PDF", [] {
    return std::unique_ptr<CDocumentWriter>(std::make_unique<CDocumentWriterOf<CKes2PDF>>());
}};
