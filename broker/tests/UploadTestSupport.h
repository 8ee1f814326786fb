// What the upload session's tests share: the appliance's objects written byte by byte, the answers
// it expects, the recording test plug-in held and scripted by the test, and a fixture whose
// settings choose that plug-in.
#pragma once

#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include "LoggedTest.h"
#include "broker/upload/ObxUpldSess.h"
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

// Where the sessions under test report their progress: every dialog opened, by its number (its
// index + 1), with what it showed in order and whether it was closed. A report for a dialog that
// was never opened or was closed already is a failure of the test.
class CRecordingProgress : public IUploadProgress {
public:
    struct Dialog {
        std::vector<UploadProgress> aShown;   // the first as opened
        bool bClosed = false;
    };

    HWND OpenProgress(const UploadProgress& in_progress) override;
    void ShowProgress(HWND in_hDialog, const UploadProgress& in_progress) override;
    void CloseProgress(HWND in_hDialog) override;

    // What the last dialog opened shows; an empty record when none was.
    const UploadProgress& Shown() const;

    std::vector<Dialog> m_aDialogs;
    bool m_bRefuse = false;   // no dialog can be made: OpenProgress answers 0

private:
    Dialog* Open(HWND hDialog, const char* pszCall);
};

// Settings that choose the recording plug-in beside the tests, and a main window of the broker.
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

    orvtest::CTestWindow m_main{"UploadTestMain", "main"};
    CRecordingProgress m_progress;
    std::unique_ptr<CRecordingPlugIn> m_pPlugIn;
};
