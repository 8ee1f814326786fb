// OrvK2TIF.vpi: the single-page TIFF formatter. It writes whole documents as OrvK2MTF does; its
// capability tells hosts to hand it one page per document.
#include <orv/platform/StringTable.h>

#include "common/LogClient.h"
#include "formatters/VpiFormatter.h"

ORV_LOG_MODULE_TEXT("ORVK2TIF.VPI");
ORV_STRING_TABLE({
    {IDS_FORMATTER_DESCRIPTION, "Single-Page TIFF (*.TIF)"},
});

const VpiFormatterKind g_formatterKind = {0, "TIF", [] {
    return std::unique_ptr<CDocumentWriter>(std::make_unique<CDocumentWriterOf<CKes2TIF>>());
}};
