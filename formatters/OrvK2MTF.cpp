// OrvK2MTF.vpi: the multi-page TIFF formatter, one TIFF file per document.
#include <orv/platform/StringTable.h>

#include "common/LogClient.h"
#include "formatters/VpiFormatter.h"

ORV_LOG_MODULE_TEXT("ORVK2MTF.VPI");
ORV_STRING_TABLE({
    {IDS_FORMATTER_DESCRIPTION, "Multi-Page TIFF (*.TIF)"},
});

const VpiFormatterKind g_formatterKind = {1, "TIF", [] {
    return std::unique_ptr<CDocumentWriter>(std::make_unique<CDocumentWriterOf<CKes2TIF>>());
}};
