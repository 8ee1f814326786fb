// What the text recognition tests share: documents written from page TIFFs by our PDF writer, and
// the room run from one file into another.
#pragma once

#include <orv/platform/Types.h>

#include "PageGenerator.h"
#include "ocr/OcrSearchable.h"

#include <string>
#include <vector>

// Writes the pages as one PDF document at strPath with our PDF writer; S_OK or its failure.
HRESULT WritePdf(const std::string& strPath, std::vector<fixtures::Page> aPages);

// OcrMakeSearchable from the file at strIn into a new file at strOut.
OcrResult MakeSearchable(const std::string& strIn, const std::string& strOut, const OcrSettings& settings,
                         const OcrProgress& fnProgress = {});

// The bytes of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& strPath);

// What a document holds, as libqpdf reads it: per page whether it has a text layer and its /Rotate
// (0 without one), and its images' stored bytes.
struct DocumentParts {
    std::vector<bool> abTextLayer;
    std::vector<int> aiRotate;
    std::vector<std::string> aImages;
};
DocumentParts PartsOf(const std::string& strPath);
