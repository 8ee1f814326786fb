// What the save-as flow's tests share: a whole installation in the test's root (the assistant
// registered, the store action writing into a queue folder, a plug-ins folder holding links to the
// real formatters), documents queued by the real store action, and the main dialog's "Save to ...".
#pragma once

#include "ActionTestSupport.h"
#include "assistant/KTFDoc.h"
#include "assistant/SaveAs.h"

#include <memory>
#include <set>
#include <string>

class CSaveAsTest : public CActionTest {
protected:
    void SetUp() override;

    // The formatters every test has: single-page TIFF, multi-page TIFF, PDF.
    static constexpr const char* SINGLE_PAGE_TIFF = "Single-Page TIFF (*.TIF)";
    static constexpr const char* MULTI_PAGE_TIFF = "Multi-Page TIFF (*.TIF)";
    static constexpr const char* PDF = "Adobe Acrobat (*.PDF)";

    // Puts a link to the plug-in beside the program into the plug-ins folder.
    void LinkPlugIn(const std::string& strName) const;

    // Stores the document through the store action, and reads it back as the main dialog lists it.
    std::unique_ptr<CKTFDoc> Queue(const fixtures::Document& document) const;
    std::string Queued(const std::string& strName) const { return m_strQueue + "/" + strName; }
    std::set<std::string> QueueListing() const { return OrvTestListing(m_strQueue); }

    // Where the user saves.
    std::string Out(const std::string& strName) const { return m_strOut + "/" + strName; }
    std::set<std::string> OutListing() const { return OrvTestListing(m_strOut); }
    // The temporary files of split saves.
    std::set<std::string> TempPageFiles() const;

    // The main dialog's "Save to ...": a request for the document, and, once it answered 0, the
    // document taken out of the queue. The request's answer.
    HRESULT SaveTo(CKTFDoc& doc, ISaveAsUi& ui);

    SaveAsShared m_shared;   // what the program keeps from one request to the next
    std::string m_strQueue;
    std::string m_strPlugIns;
    std::string m_strOut;
};
