// orv-config: the few registry values a person sets to receive from a real appliance without the
// configuration utility: the broker's port (found through the port checker, as the utility finds
// it), the save action's format and folder, whether PDF documents are made searchable, and the
// language the programs speak; whether the broker starts at login; and those settings shown as they
// are. A running broker is told of the new port, and choosing a port starts the broker at login
// again. Its man page (orv-config.1) says the same for users.
#include <orv/platform/Registry.h>
#include <orv/platform/Window.h>

#include "common/Autostart.h"
#include "common/BrokerSettings.h"
#include "common/DynOrvIo1.h"
#include "common/HelpGuide.h"
#include "common/HelpReg.h"
#include "common/InstallReg.h"
#include "common/KUtilMessages.h"
#include "common/LogClient.h"
#include "iocheck/IoPortUse.h"
#include "iocheck/OrvIoPort.h"
#include "ocr/OcrJobs.h"
#include "ocr/OcrLanguages.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

ORV_LOG_MODULE_TEXT("ORV-CONFIG");

namespace {

constexpr const char* USAGE = R"(usage: orv-config serial PORT [RATE]
       orv-config infrared
       orv-config save pdf|mtiff|tiff FOLDER
       orv-config ocr on [LANGUAGES]
       orv-config ocr off
       orv-config ocr upright on|off
       orv-config guide FILE
       orv-config language en|de|fr
       orv-config autostart on|off
       orv-config show
       orv-config --help

  serial PORT [RATE]  receive on the serial port PORT (ttyUSB0, ttyS0 ...) at most at RATE bit/s:
                      9600, 19200, 38400, 57600 or 115200 (default)
  infrared            receive over infrared; refused, with the reason, where the configuration
                      utility lists infrared as not available
  save FORMAT FOLDER  save every document received into FOLDER: pdf (one PDF a document), mtiff
                      (one multi-page TIFF a document) or tiff (one TIFF a page)
  ocr on [LANGUAGES]  make every PDF document saved searchable (text recognition) in LANGUAGES:
                      eng, deu or fra, or several joined by '+' (deu+eng); without LANGUAGES, in
                      those set before, else in the language the programs speak. A language
                      whose data is not installed is refused (install tesseract-ocr-deu ...)
  ocr off             PDF documents stay images only; the languages stay set
  ocr upright on|off  while text recognition is on, a page fed in turned is shown upright in the
                      searchable PDF document (on, the default), or left as it was fed in (off);
                      refused while text recognition is off
  guide FILE          the user guide's main page: every program's help opens its pages (those of
                      the language the programs speak, where the guide has them), and the
                      utility's Contacting OV page links to some of them, in the language the
                      programs speak then (the install step sets it)
  language LANGUAGE   the programs speak English (en), German (de) or French (fr) from their next
                      start, and the Contacting OV page links to the user guide in that language
  autostart on|off    the broker starts at login, or not (for this user); choosing a port
                      (serial, infrared, or in the utility) turns it on again
  show                the settings as they are now
)";

constexpr const char* SAVE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSave";
constexpr const char* STORE_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKStor";
constexpr const char* ASSIST_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKSTFA";
constexpr const char* KUTIL_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil";
constexpr const char* HOW_DO_I_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\HowDoI";
constexpr const char* GUIDE_LINKS_KEY = "SOFTWARE\\Orvane\\Vellora\\Tessel\\470\\OrvKUtil\\ContactingOV\\UserGuide";
constexpr const char* SHARED_KEY = "SOFTWARE\\Orvane\\Vellora\\Shared";
constexpr const char* BROKER_CLASS = "OVVelloraIOB-Class";
constexpr DWORD PORT_TYPE_INFRARED = 1;
constexpr DWORD PORT_TYPE_SERIAL = 2;

int Usage()
{
    std::fputs(USAGE, stderr);
    return 2;
}

int Help()
{
    std::fputs(USAGE, stdout);
    return 0;
}

int Fail(const std::string& strText)
{
    std::fprintf(stderr, "orv-config: %s\n", strText.c_str());
    return 1;
}

bool SetValue(const char* pszKey, const char* pszValue, DWORD dwType, const void* pvData, DWORD cbData)
{
    HKEY hKey = nullptr;
    LONG lError = RegCreateKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr);
    if (lError == ERROR_SUCCESS) {
        lError = RegSetValueEx(hKey, pszValue, 0, dwType, static_cast<const BYTE*>(pvData), cbData);
        RegCloseKey(hKey);
    }
    if (lError != ERROR_SUCCESS)
        std::fprintf(stderr, "orv-config: cannot write %s\\%s (error %ld)\n", pszKey, pszValue, static_cast<long>(lError));
    return lError == ERROR_SUCCESS;
}

bool SetSz(const char* pszKey, const char* pszValue, const std::string& strData)
{
    return SetValue(pszKey, pszValue, REG_SZ, strData.c_str(), static_cast<DWORD>(strData.size() + 1));
}

bool SetDword(const char* pszKey, const char* pszValue, DWORD dwData)
{
    return SetValue(pszKey, pszValue, REG_DWORD, &dwData, sizeof dwData);
}

// Every port the port checker lists; none when it cannot be loaded. Listing the ports also gives
// every port its still-image device, which the broker opens the port through.
std::vector<OrvIoPort> ListPorts()
{
    std::vector<OrvIoPort> aPorts;
    PFNORVIOENUMPORTS pfnEnumPorts = nullptr;
    if (FAILED(DynOrvIo1Load(nullptr, &pfnEnumPorts, nullptr, nullptr)))
        return aPorts;
    const CDynOrvIo1Loaded io1;
    OrvIoPort port{};
    port.dwSize = sizeof port;
    while (pfnEnumPorts(static_cast<DWORD>(aPorts.size()), &port) == S_OK) {
        aPorts.push_back(port);
        port = OrvIoPort{};
        port.dwSize = sizeof port;
    }
    return aPorts;
}

// The broker, when it runs, takes the new port at once.
void TellBroker(WPARAM wCode, LPARAM lValue)
{
    const HWND hBroker = FindWindow(BROKER_CLASS, nullptr);
    if (hBroker != 0)
        PostMessage(hBroker, RegisterWindowMessage(KUTIL_CONFIG_UPDATE_MSG), wCode, lValue);
}

// dwRate 0 leaves the highest serial rate as it is.
int SetPort(const OrvIoPort& port, DWORD dwType, DWORD dwRate)
{
    const bool bDone = SetSz(IOB_KEY_COMMUNICATION, "SelPortName", port.szHwName) &&
                       SetDword(IOB_KEY_COMMUNICATION, "SelPortType", dwType) &&
                       SetSz(IOB_KEY_COMMUNICATION, "SelPortSTIMoniker", port.szStiDeviceName) &&
                       (dwRate == 0 || SetDword(IOB_KEY_COMMUNICATION, "ComPortMaxBaudRate", dwRate)) &&
                       SetDword(IOB_KEY_COMMUNICATION, "SelPortEnabled", 1);
    if (!bDone)
        return 1;
    TellBroker(PORT_CONFIG, PORT_NEW_PORT);
    std::printf("receiving on %s (%s)\n", port.szHwName, port.szStiDeviceName);
    // A port chosen is an appliance to receive from at every login.
    if (!AutostartIsOn() && AutostartSet(true) == ERROR_SUCCESS)
        std::printf("the broker starts at login again\n");
    return 0;
}

int SetSerial(const std::vector<std::string>& astrArgs)
{
    if (astrArgs.empty() || astrArgs.size() > 2)
        return Usage();
    const DWORD adwRates[] = {9600, 19200, 38400, 57600, 115200};
    DWORD dwRate = 115200;
    if (astrArgs.size() == 2) {
        const auto it = std::find_if(std::begin(adwRates), std::end(adwRates),
                                     [&](DWORD dw) { return astrArgs[1] == std::to_string(dw); });
        if (it == std::end(adwRates))
            return Fail("the rate must be 9600, 19200, 38400, 57600 or 115200");
        dwRate = *it;
    }
    std::string strSeen;
    for (const OrvIoPort& port : ListPorts()) {
        if (port.dwType != OrvIoPortTypeSerial || port.szStiDeviceName[0] == '\0')
            continue;
        if (astrArgs[0] == port.szHwName)
            return SetPort(port, PORT_TYPE_SERIAL, dwRate);
        strSeen += std::string(" ") + port.szHwName;
    }
    return Fail("no serial port " + astrArgs[0] + (strSeen.empty() ? " (no port found)" : " (found:" + strSeen + ")"));
}

// Infrared only where the utility's communication page offers it; otherwise the reason it shows.
int SetInfrared()
{
    const std::vector<OrvIoPort> aPorts = ListPorts();
    const auto it = std::find_if(aPorts.rbegin(), aPorts.rend(), [](const OrvIoPort& port) {
        return port.dwType == OrvIoPortTypeInfraRed && port.szHwName[0] != '\0';
    });
    const OrvIoPort* const pIrPort = it != aPorts.rend() ? &*it : nullptr;
    switch (IoPortInfraredUse(pIrPort)) {
    case EInfraredUse::eUsable: return SetPort(*pIrPort, PORT_TYPE_INFRARED, 0);
    case EInfraredUse::eNoService: return Fail("infrared is not available: the infrared service is not running");
    case EInfraredUse::eSwitchedOff: return Fail("infrared is not available: infrared is switched off");
    default: return Fail("infrared is not available on this computer");
    }
}

// The save action's formats: the name "save" takes, the formatter plug-in, what the files hold.
struct SaveFormat {
    const char* pszName;
    const char* pszFormatter;
    const char* pszFiles;
};
constexpr SaveFormat SAVE_FORMATS[] = {{"pdf", "OrvK2PDF.vpi", "one PDF file a document"},
                                       {"mtiff", "OrvK2MTF.vpi", "one multi-page TIFF file a document"},
                                       {"tiff", "OrvK2TIF.vpi", "one TIFF file a page"}};

int SetSave(const std::vector<std::string>& astrArgs)
{
    if (astrArgs.size() != 2)
        return Usage();
    const auto it = std::ranges::find(SAVE_FORMATS, astrArgs[0],
                                      [](const SaveFormat& f) { return std::string_view(f.pszName); });
    if (it == std::end(SAVE_FORMATS))
        return Usage();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(astrArgs[1], ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return Fail("no folder " + astrArgs[1]);
    // The first of the save action's name templates ("... Capture ###"), no folder window opened
    // after a session, every document in one file where the format allows it.
    const bool bDone = SetSz(IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_SEL_ACTION_PLUGIN, "OrvKSave.vpi") &&
                       SetSz(SAVE_KEY, "SelFilterPlugin", it->pszFormatter) &&
                       SetSz(SAVE_KEY, "SelNameTmpl", "NameTmpl1") &&
                       SetSz(SAVE_KEY, "MRUSavePath1", folder.string()) &&
                       SetDword(SAVE_KEY, "AutoLaunchExplorer", 0) && SetDword(SAVE_KEY, "CreateMultipage", 1);
    if (!bDone)
        return 1;
    std::printf("saving %s files into %s\n", it->pszName, folder.c_str());
    return 0;
}

// Whether pages fed in turned are shown upright: a choice within text recognition, refused while
// recognition is off, and on only where the orientation data is installed.
int SetUpright(const std::vector<std::string>& astrArgs)
{
    if (astrArgs.size() != 1 || (astrArgs[0] != "on" && astrArgs[0] != "off"))
        return Usage();
    if (!OcrReadChoice().bOn)
        return Fail("text recognition is off: pages are turned upright only in searchable PDF documents "
                    "(orv-config ocr on)");
    const bool bOn = astrArgs[0] == "on";
    if (const std::string strProblem = OcrOrientationProblem(""); bOn && !strProblem.empty())
        return Fail(strProblem);
    if (!SetDword(OCR_SETTINGS_KEY, OCR_UPRIGHT_VALUE, bOn ? 1 : 0))
        return 1;
    std::puts(bOn ? "pages fed in turned are shown upright in searchable PDF documents"
                  : "pages stay as they were fed in");
    return 0;
}

// Text recognition of the PDF documents saved, in the languages named (refused, with the reason,
// where one is not offered or its data is not installed), else in those the choice already has.
// Languages not named stay unset, so that they keep following the programs' language.
int SetOcr(const std::vector<std::string>& astrArgs)
{
    if (!astrArgs.empty() && astrArgs[0] == "upright")
        return SetUpright({astrArgs.begin() + 1, astrArgs.end()});
    if (astrArgs == std::vector<std::string>{"off"}) {
        if (!SetDword(OCR_SETTINGS_KEY, OCR_ON_VALUE, 0))
            return 1;
        std::printf("PDF documents without text recognition\n");
        return 0;
    }
    if (astrArgs.empty() || astrArgs[0] != "on" || astrArgs.size() > 2)
        return Usage();
    const bool bNamed = astrArgs.size() == 2;
    const std::string strLanguages = bNamed ? astrArgs[1] : OcrReadChoice().strLanguages;
    if (const std::string strProblem = OcrLanguagesProblem(strLanguages, ""); !strProblem.empty())
        return Fail(strProblem);
    if ((bNamed && !SetSz(OCR_SETTINGS_KEY, OCR_LANGUAGES_VALUE, strLanguages)) ||
        !SetDword(OCR_SETTINGS_KEY, OCR_ON_VALUE, 1))
        return 1;
    std::printf("searchable PDF documents, text recognition in %s\n", strLanguages.c_str());
    return 0;
}

// The guide's pages that the utility's Contacting OV page links to, by the topic of each (blank:
// the guide's contents), and their titles in each language the programs speak.
constexpr const char* GUIDE_LINK_TOPICS[] = {" ", "troubleshooting", "sending", "firmware"};
struct GuideLinkTitles {
    const char* pszName;       // as "orv-config language" takes it
    const char* pszLanguage;   // the "Language" the programs' texts follow; "": their own English
    const char* pszGroup;
    const char* apszLinks[std::size(GUIDE_LINK_TOPICS)];
};
constexpr GuideLinkTitles GUIDE_LINK_TITLES[] = {
    {"en", "", "OV Vellora User Guide",
     {"Contents", "When the port cannot be opened", "Sending pages from the appliance",
      "Updating the appliance's firmware"}},
    {"de", "de", "OV Vellora Benutzerhandbuch",
     {"Inhalt", "Wenn der Anschluss nicht geöffnet werden kann", "Seiten vom Gerät senden",
      "Firmware des Geräts aktualisieren"}},
    {"fr", "fr", "Guide de l'utilisateur OV Vellora",
     {"Sommaire", "Quand le port ne peut pas être ouvert", "Envoyer des pages depuis l'appareil",
      "Mettre à jour le micrologiciel de l'appareil"}},
};
constexpr DWORD IMAGE_DOCUMENT = 3;   // the links page's picture of a document
constexpr const char* USE_DEFAULT_EXE = "[use default exe]";   // the program that opens the file

// The titles in the language the programs speak, English otherwise.
const GuideLinkTitles& LinkTitles()
{
    const std::string strLanguage = HelpGuideLanguage();
    const auto it = std::ranges::find(GUIDE_LINK_TITLES, strLanguage, [](const GuideLinkTitles& t) {
        return std::string_view(t.pszLanguage);
    });
    return it != std::end(GUIDE_LINK_TITLES) ? *it : GUIDE_LINK_TITLES[0];
}

// A group of links to the guide's pages, each opened by the desktop's program for it.
bool SetGuideLinks(const std::filesystem::path& guide)
{
    const GuideLinkTitles& titles = LinkTitles();
    bool bDone = SetSz(GUIDE_LINKS_KEY, "Title", titles.pszGroup);
    for (size_t i = 0; bDone && i < std::size(GUIDE_LINK_TOPICS); ++i) {
        const std::string strTopic = GUIDE_LINK_TOPICS[i];
        const std::string strPage = HelpGuidePage(guide.string(), strTopic);
        const std::string strLink = std::string(GUIDE_LINKS_KEY) + "\\Link" + std::to_string(i + 1);
        bDone = SetSz(strLink.c_str(), "PathToExe", USE_DEFAULT_EXE) && SetSz(strLink.c_str(), "FileName", strPage) &&
                SetSz(strLink.c_str(), "CmdLineParms", "") && SetSz(strLink.c_str(), "Title", titles.apszLinks[i]) &&
                SetDword(strLink.c_str(), "ImageID", IMAGE_DOCUMENT);
    }
    return bDone;
}

// Every program's help opens the guide's pages: the utility's help topics page and its context
// help, the port error dialogs (the troubleshooting page), the save and store actions' panels and
// the assistant; the utility's Contacting OV page links to some of them.
int SetGuide(const std::vector<std::string>& astrArgs)
{
    if (astrArgs.size() != 1)
        return Usage();
    std::error_code ec;
    const std::filesystem::path guide = std::filesystem::absolute(astrArgs[0], ec);
    if (ec || !std::filesystem::is_regular_file(guide, ec))
        return Fail("no user guide " + astrArgs[0]);
    const std::string strGuide = guide.string();
    const bool bDone = SetSz(HOW_DO_I_KEY, "PathToUserGuide", strGuide) &&
                       SetSz(IOB_KEY_COMMUNICATION, "PathToUserGuide", strGuide) &&
                       SetSz(IOB_KEY_COMMUNICATION, "IoTroubleShooterIndex", "troubleshooting") &&
                       SetSz(KUTIL_KEY, "PathToHelp", strGuide) && SetSz(SAVE_KEY, "PathToHelp", strGuide) &&
                       SetSz(STORE_KEY, "PathToHelp", strGuide) && SetSz(ASSIST_KEY, "PathToHelp", strGuide) &&
                       SetGuideLinks(guide);
    if (!bDone)
        return 1;
    std::printf("user guide %s\n", guide.c_str());
    return 0;
}

// A text setting as stored; empty when there is none, or only the registration's " " for a text
// not chosen yet.
std::string ReadSz(const char* pszKey, const char* pszValue)
{
    char szValue[4096] = "";
    DWORD cbValue = sizeof szValue;
    if (FAILED(HelpRegGetSz(HKEY_LOCAL_MACHINE, pszKey, pszValue, szValue, &cbValue, FALSE)))
        return "";
    return std::string_view(szValue) == " " ? "" : szValue;
}

DWORD ReadDword(const char* pszKey, const char* pszValue, DWORD dwDefault)
{
    DWORD dwValue = dwDefault;
    return SUCCEEDED(HelpRegGetDword(HKEY_LOCAL_MACHINE, pszKey, pszValue, &dwValue, FALSE)) ? dwValue : dwDefault;
}

// The guide the install step registered ("orv-config guide"); empty when there is none.
std::string RegisteredGuide()
{
    return ReadSz(HOW_DO_I_KEY, "PathToUserGuide");
}

// The language of the programs' texts from their next start; the guide's links follow it at once.
int SetLanguage(const std::vector<std::string>& astrArgs)
{
    if (astrArgs.size() != 1)
        return Usage();
    const auto it = std::ranges::find(GUIDE_LINK_TITLES, astrArgs[0],
                                      [](const GuideLinkTitles& t) { return std::string_view(t.pszName); });
    if (it == std::end(GUIDE_LINK_TITLES))
        return Fail("no language " + astrArgs[0] + ": the programs speak en, de or fr");
    if (!SetSz(SHARED_KEY, "Language", it->pszLanguage))
        return 1;
    const std::string strGuide = RegisteredGuide();
    if (!strGuide.empty() && !SetGuideLinks(strGuide))
        return 1;
    std::printf("language %s for the programs started from now on\n", it->pszName);
    return 0;
}

int SetAutostart(const std::vector<std::string>& astrArgs)
{
    if (astrArgs.size() != 1 || (astrArgs[0] != "on" && astrArgs[0] != "off"))
        return Usage();
    const bool bOn = astrArgs[0] == "on";
    const DWORD dwError = AutostartSet(bOn);
    if (dwError == ERROR_FILE_NOT_FOUND)
        return Fail("no autostart entry starts the broker: register the installation first (orv-setup register)");
    if (dwError != ERROR_SUCCESS)
        return Fail("cannot change the autostart entry (error " + std::to_string(dwError) + ")");
    std::printf(bOn ? "the broker starts at login\n" : "the broker does not start at login\n");
    return 0;
}

std::string PortText()
{
    const std::string strPort = ReadSz(IOB_KEY_COMMUNICATION, "SelPortName");
    if (strPort.empty())
        return "none chosen yet";
    if (ReadDword(IOB_KEY_COMMUNICATION, "SelPortType", 0) == PORT_TYPE_INFRARED)
        return "infrared";
    const DWORD dwRate = ReadDword(IOB_KEY_COMMUNICATION, "ComPortMaxBaudRate", 115200);
    return strPort + " (serial, at most " + std::to_string(dwRate) + " bit/s)";
}

std::string ActionText()
{
    const std::string strAction = ReadSz(IOB_KEY_RECEIVED_DOCUMENTS, IOB_VALUE_SEL_ACTION_PLUGIN);
    if (strAction.empty())
        return "nothing chosen yet";
    if (strcasecmp(strAction.c_str(), "OrvKStor.vpi") == 0)
        return "queued for the Save-to-File Assistant";
    if (strcasecmp(strAction.c_str(), "OrvPagis.vpi") == 0)
        return "handed to Pagis";
    if (strcasecmp(strAction.c_str(), "OrvKSave.vpi") != 0)
        return "handed to " + strAction;
    const std::string strFormatter = ReadSz(SAVE_KEY, "SelFilterPlugin");
    const auto it = std::ranges::find_if(SAVE_FORMATS, [&](const SaveFormat& f) {
        return strcasecmp(strFormatter.c_str(), f.pszFormatter) == 0;
    });
    const std::string strFolder = ReadSz(SAVE_KEY, "MRUSavePath1");
    return "saved into " + (strFolder.empty() ? "a folder not chosen yet" : strFolder) +
           (it != std::end(SAVE_FORMATS) ? std::string(", ") + it->pszName + " (" + it->pszFiles + ")" : "");
}

std::string SearchableText()
{
    const OcrChoice choice = OcrReadChoice();
    if (!choice.bOn)
        return "off";
    return "on, text recognition in " + choice.strLanguages +
           (choice.bUpright ? ", pages fed in turned shown upright" : ", pages left as they were fed in");
}

// The language as "orv-config language" names it.
std::string LanguageText()
{
    const std::string strLanguage = ReadSz(SHARED_KEY, "Language");
    const auto it = std::ranges::find(GUIDE_LINK_TITLES, strLanguage,
                                      [](const GuideLinkTitles& t) { return std::string_view(t.pszLanguage); });
    return it != std::end(GUIDE_LINK_TITLES) ? it->pszName : strLanguage;
}

// The settings the other commands make, as they are now.
int Show(const std::vector<std::string>& astrArgs)
{
    if (!astrArgs.empty())
        return Usage();
    const std::string strGuide = RegisteredGuide();
    std::printf("port:                %s\n", PortText().c_str());
    std::printf("communication:       %s\n", ReadDword(IOB_KEY_COMMUNICATION, "SelPortEnabled", 1) != 0 ? "on" : "off");
    std::printf("received documents:  %s\n", ActionText().c_str());
    std::printf("searchable PDF:      %s\n", SearchableText().c_str());
    std::printf("language:            %s\n", LanguageText().c_str());
    std::printf("start at login:      %s\n", AutostartIsOn() ? "on" : "off");
    std::printf("user guide:          %s\n", strGuide.empty() ? "none" : strGuide.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string strCommand = argv[1];
    if (strCommand == "--help" || strCommand == "-h")
        return Help();
    const std::vector<std::string> astrArgs(argv + 2, argv + argc);
    // A user's first use of an installed system registers it; "guide" is a step of the registration.
    if (strCommand != "guide")
        InstallRegAtStart();
    if (strCommand == "serial")
        return SetSerial(astrArgs);
    if (strCommand == "infrared")
        return astrArgs.empty() ? SetInfrared() : Usage();
    if (strCommand == "save")
        return SetSave(astrArgs);
    if (strCommand == "ocr")
        return SetOcr(astrArgs);
    if (strCommand == "guide")
        return SetGuide(astrArgs);
    if (strCommand == "language")
        return SetLanguage(astrArgs);
    if (strCommand == "autostart")
        return SetAutostart(astrArgs);
    if (strCommand == "show")
        return Show(astrArgs);
    return Usage();
}
