// What the upload session's tests share: the appliance's objects written byte by byte, the answers
// it expects, the recording test plug-in held and scripted by the test, and a fixture whose
// settings choose that plug-in.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "LoggedTest.h"
#include "broker/ObxUpldSess.h"
#include "platform/tests/WindowTestSupport.h"
#include "plugin/tests/VpiTestPlugIn.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;
using Lines = std::vector<std::string>;

constexpr const char* HEADER_TYPE = "Vellora";
constexpr const char* PAGE_TYPE = "image/tiff";

// The header objects, every field big-endian: a session of 4096 data bytes, a document, and a
// page header whose values the broker only checks.
Bytes SessionHeader(unsigned nDocuments, unsigned nPages, unsigned uVers = 1);
Bytes DocumentHeader(unsigned uNumber, DWORD cbTotal, unsigned nPages);
Bytes PageHeader(unsigned uPageNumber);
// Pages as the appliance scans them, each one different.
std::vector<Bytes> AppliancePages(size_t nPages);
std::string Hex(const Bytes& aby);

inline const Bytes SESSION_ACCEPTED = {0x80, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
inline const Bytes SESSION_DECLINED = {0xC0, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
inline const Bytes DOCUMENT_ACCEPTED = {0x80, 0x02};
inline const Bytes PAGE_ACCEPTED = {0x80, 0x03};
inline const Bytes NO_RESPONSE;

// What ProcessOBEXRead gave back.
struct UploadAnswer {
    HRESULT hr;
    Bytes abyResponse;
    bool operator==(const UploadAnswer&) const = default;
};
void PrintTo(const UploadAnswer& answer, std::ostream* pOut);

// The folder of the test programs and deliverables, without its trailing '/'.
std::string ProgramFolder();

// The recording plug-in, loaded by the test as well, so that what the test scripts outlives the
// session's own load and unload.
class CRecordingPlugIn {
public:
    CRecordingPlugIn();
    ~CRecordingPlugIn();
    CRecordingPlugIn(const CRecordingPlugIn&) = delete;
    CRecordingPlugIn& operator=(const CRecordingPlugIn&) = delete;

    void Answer(const char* pszCall, HRESULT hr) const;
    void Write(const char* pszCall, const char* pszText) const;

private:
    HMODULE m_hModule;
    PFNVPITESTSETRESULT m_pfnSetResult = nullptr;
    PFNVPITESTSETTEXT m_pfnSetText = nullptr;
};

// Settings that choose the recording plug-in beside the tests, and a main window of the broker.
// Every progress dialog is gone after each test.
class CUploadTest : public CLoggedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static void SetSetting(const char* pszValue, const std::string& strData);

    // The plug-in's calls as its custom layer received them, since the test began (or the last
    // ClearJournal).
    Lines Journal() const;
    void ClearJournal() const;
    // The same, each call by its name and the end calls with their status: "EndDocument 8004EFFE".
    Lines Calls() const;

    size_t LogCount(const std::string& strText) const;

    orvtest::CTestWindow m_main{"UploadTestMain", "main"};
    std::unique_ptr<CRecordingPlugIn> m_pPlugIn;
};
