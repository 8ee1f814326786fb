// Environment variables a test changes, each put back as it was (or unset again) when the object
// goes, in the reverse order of the changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

class COrvTestEnvironment {
public:
    COrvTestEnvironment() = default;
    ~COrvTestEnvironment() { Restore(); }
    COrvTestEnvironment(const COrvTestEnvironment&) = delete;
    COrvTestEnvironment& operator=(const COrvTestEnvironment&) = delete;

    void Set(const char* pszName, const std::string& strValue);
    void Unset(const char* pszName);
    // The programs started from now on leave out of their leak report the leaks that the
    // suppressions (LeakSanitizer's, one per line, written to strFile) match. They take whole
    // allocation stacks, so that a suppression can name a frame of a library built without frame
    // pointers.
    void SuppressLeaks(const std::string& strFile, const std::string& strSuppressions);
    // Puts every variable back now.
    void Restore();

private:
    struct Saved {
        std::string strName;
        std::optional<std::string> strValue;   // none: it was not set
    };
    void Save(const char* pszName);

    std::vector<Saved> m_aSaved;
};
