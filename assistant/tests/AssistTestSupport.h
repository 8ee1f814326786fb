// What the assistant's view tests share: its German language library with Qt's German locale.
#pragma once

#include <orv/platform/Module.h>

#include <QLocale>

// The assistant's texts from its German language library (de/OrvKSTFA_de.so beside the test
// program), Qt's own texts in German and dates in the German locale, while the object lives.
class CAssistGerman {
public:
    CAssistGerman();
    ~CAssistGerman();
    CAssistGerman(const CAssistGerman&) = delete;
    CAssistGerman& operator=(const CAssistGerman&) = delete;

private:
    HMODULE m_hLibrary;
    QLocale m_previousLocale;
};
