/*
 * Loads the German language library, makes it the resource source, and switches Qt's translations
 * and default locale to German; the destructor undoes each step. m_previousLocale is default-built
 * before the body runs, so it holds the locale that was default then.
 */
#include "AssistTestSupport.h"

#include <orv/platform/Folders.h>
#include <orv/platform/StringTable.h>
#include <orv/ui/Application.h>

#include <gtest/gtest.h>

#include <string>

CAssistGerman::CAssistGerman()
{
    std::string strFolder;
    EXPECT_EQ(OrvProgramFolder(strFolder), ERROR_SUCCESS);
    m_hLibrary = LoadLibrary((strFolder + "de/OrvKSTFA_de.so").c_str());
    EXPECT_NE(m_hLibrary, nullptr);
    AfxSetResourceHandle(m_hLibrary);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(static_cast<COrvUiApplication*>(qApp)->TranslateQt("de"));
}

CAssistGerman::~CAssistGerman()
{
    static_cast<COrvUiApplication*>(qApp)->TranslateQt("");
    QLocale::setDefault(m_previousLocale);
    AfxSetResourceHandle(nullptr);
    if (m_hLibrary != nullptr)
        FreeLibrary(m_hLibrary);
}
