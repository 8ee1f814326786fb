/*
 * Builds each save-as test's installation under the test root and gives the steps that queue and
 * save a document. SetUp makes the queue, plug-ins and output folders, registers the assistant,
 * points the registry at them and links the three formatters into the plug-ins folder. Queue then
 * runs the real store action and opens its single result from the queue folder. SaveTo runs one
 * request on that document and removes the queued file only when the request answered S_OK.
 */
#include "SaveAsTestSupport.h"

#include <orv/platform/File.h>

#include "assistant/AssistRegistry.h"
#include "assistant/AssistSettings.h"

#include <filesystem>

using namespace fixtures;

void CSaveAsTest::SetUp()
{
    CActionTest::SetUp();
    m_strQueue = Root() + "queue";
    m_strPlugIns = Root() + "plugins";
    m_strOut = Root() + "out";
    for (const std::string& strFolder : {m_strQueue, m_strPlugIns, m_strOut})
        std::filesystem::create_directory(strFolder);
    ASSERT_EQ(AssistDoRegServer(), S_OK);
    ConfigureStore({.strQueue = m_strQueue});
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSIST_RECEIVED_DOCUMENTS_KEY, ASSIST_PATH_TO_PLUGINS, m_strPlugIns);
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSIST_SAVE_ACTION_KEY, ASSIST_SAVE_ACTION_VALUE,
                   ActionProgramFolder() + "OrvKSave.vpi");
    OrvTestWriteSz(HKEY_LOCAL_MACHINE, ASSIST_KEY, ASSIST_SEL_SAVE_PATH, m_strOut + "/");
    for (const char* pszFormatter : {"OrvK2TIF.vpi", "OrvK2MTF.vpi", "OrvK2PDF.vpi"})
        LinkPlugIn(pszFormatter);
}

void CSaveAsTest::LinkPlugIn(const std::string& strName) const
{
    std::filesystem::create_symlink(ActionProgramFolder() + strName, m_strPlugIns + "/" + strName);
}

std::unique_ptr<CKTFDoc> CSaveAsTest::Queue(const Document& document) const
{
    std::vector<std::string> astrNames;
    EXPECT_EQ(ActionRunSession("OrvKStor.vpi", {document}, &astrNames), S_OK);
    // Any count of queued names but one, zero included, gives null, so callers check for null
    // before using the document.
    if (astrNames.size() != 1)
        return nullptr;
    auto pDoc = std::make_unique<CKTFDoc>();
    const std::string strName = std::filesystem::path(astrNames[0]).filename().string();
    EXPECT_EQ(pDoc->Initialize(m_strQueue.c_str(), strName.c_str()), S_OK);
    return pDoc;
}

std::set<std::string> CSaveAsTest::TempPageFiles() const
{
    std::set<std::string> astrNames;
    for (const std::string& strName : OrvTestListing(Root() + "tmp")) {
        // Only names starting with ORV count, so other files in tmp are not taken for pages of a
        // split save.
        if (strName.starts_with("ORV"))
            astrNames.insert(strName);
    }
    return astrNames;
}

HRESULT CSaveAsTest::SaveTo(CKTFDoc& doc, ISaveAsUi& ui)
{
    CSaveAs saveAs(0, &doc, m_shared, ui);
    const HRESULT hr = saveAs.ProcessSaveAsRequest();
    if (hr == S_OK) {
        EXPECT_TRUE(DeleteFileA(Queued(doc.GetFileName()).c_str()));
    }
    return hr;
}
