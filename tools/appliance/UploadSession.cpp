/*
 * Drives one OBEX upload session over a caller-owned link: open, CONNECT, an optional second
 * CONNECT, the session header, then each document's header and each page's header and body, then
 * DISCONNECT and close. CUploadRun keeps the negotiated packet size and the session header between
 * steps, and Connect must run before any Put because it sets the packet size. Every failed check
 * goes through Refuse, which logs a problem and throws a CStop saying whether a DISCONNECT is
 * still worth sending and whether to close the link. Run catches that and cleans up accordingly,
 * and RunUploadSession copies out only the problems logged during this run.
 */
#include "UploadSession.h"

#include "ObexClient.h"
#include "ObexPackets.h"
#include "Transcript.h"

#include <optional>
#include <stdexcept>

namespace appliance {
namespace {

// Sent as the CONNECT Name header, and the CONNECT answer must give it back.
constexpr char CONNECT_NAME[] = "Kesta";
constexpr WORD MAX_PACKET_TAKEN = 1024;     // the largest answer the appliance takes

// Ends the session before its end: what is still worth sending.
struct CStop {
    bool bDisconnect = false;      // OBEX DISCONNECT
    bool bClose = true;            // the link's own end
};

// Rejects sessions whose counts do not fit the 16-bit header fields. The page total is checked
// across all documents, so two documents of 40000 pages each pass the per-document check but fail
// the total of 80000.
void CheckSession(const SessionOptions& options)
{
    if (options.aaDocuments.empty() || options.aaDocuments.size() > 0xFFFF)
        throw std::invalid_argument("a session holds 1 to 65535 documents");
    size_t nPages = 0;
    for (const std::vector<Bytes>& aPages : options.aaDocuments) {
        if (aPages.empty() || aPages.size() > 0xFFFF)
            throw std::invalid_argument("a document holds 1 to 65535 pages");
        for (const Bytes& abyPage : aPages)
            if (abyPage.empty() || abyPage.size() > 0xFFFFFFFF)
                throw std::invalid_argument("a page is 1 byte to 4 GB long");
        nPages += aPages.size();
    }
    if (nPages > 0xFFFF)
        throw std::invalid_argument("a session holds at most 65535 pages");
}

// One instance per session, holding references to the caller's link, options, transcript and
// result, so it must not outlive RunUploadSession's call.
class CUploadRun {
public:
    CUploadRun(IObexLink& link, const SessionOptions& options, CTranscript& transcript, SessionResult& result)
        : m_link(link), m_options(options), m_transcript(transcript), m_result(result),
          m_client(link, transcript, options.acbBlocks)
    {
    }

    void Run();

private:
    void Body();
    void Connect();
    void SecondConnect();
    void Disconnect();
    // PUTs one object and checks the answer to its final PUT; iPage counts pages for the faults.
    EUploadAnswer Put(const std::string& strObject, const char* pszType, const Bytes& abyObject, BYTE byId,
                      DWORD iPage);
    void AfterFirstPagePut(const std::string& strObject, DWORD iPage);
    ObexResponse Ask(const Bytes& abyPacket, const std::string& strWhat, bool bConnect);
    void Record(const std::string& strObject, BYTE byCode, Bytes abyResponse = {});
    [[noreturn]] void Refuse(const std::string& strProblem, CStop stop);

    IObexLink& m_link;
    const SessionOptions& m_options;
    CTranscript& m_transcript;
    SessionResult& m_result;
    CObexClient m_client;
    // Zero until Connect sets it from the CONNECT answer and the cbMaxPacket option.
    DWORD m_cbPacket = 0;
    // Counts filled in by Body before the session header is sent; Put also passes its version
    // field to ReadUploadResponse.
    SessionHeader m_session;
};

// bCompleted is set only when Body returns normally. A CLinkSilenced skips Close so the link stays
// held open, and a CLinkError is logged as a problem instead of propagating.
void CUploadRun::Run()
{
    try {
        // The default CStop, with no DISCONNECT and a close, stands until a thrown one replaces
        // it.
        CStop stop;
        try {
            Body();
            m_result.bCompleted = true;
            return;
        } catch (const CStop& stopHere) {
            stop = stopHere;
        }
        // A DISCONNECT that fails during cleanup is swallowed so that Close still runs; a link
        // exception thrown here still reaches the outer handlers.
        if (stop.bDisconnect) {
            try {
                Disconnect();
            } catch (const CStop&) {
                // already a problem; the link is still ended below
            }
        }
        if (stop.bClose)
            m_link.Close();
    } catch (const CLinkSilenced&) {
        m_result.bSilenced = true;
    } catch (const CLinkError& e) {
        m_transcript.Problem(std::string("the link failed: ") + e.what());
    }
}

void CUploadRun::Body()
{
    m_link.Open();
    Connect();
    if (m_options.bSecondConnect)
        SecondConnect();

    // The totals are added onto m_session's fields, so this runs once per CUploadRun.
    m_session.wNumDocumentsThisSess = static_cast<WORD>(m_options.aaDocuments.size());
    for (const std::vector<Bytes>& aPages : m_options.aaDocuments) {
        m_session.wNumPagesThisSess = static_cast<WORD>(m_session.wNumPagesThisSess + aPages.size());
        for (const Bytes& abyPage : aPages)
            m_session.dwDataSizeThisSess += static_cast<DWORD>(abyPage.size());
    }
    const EUploadAnswer eSession =
        Put("session header", UPLOAD_HEADER_TYPE, UploadSessionHeader(m_session), UPLOAD_SESSION_ID, 0);
    // The answer must match the expected one either way, so an unexpected acceptance is refused
    // just like an unexpected decline.
    if (eSession != m_options.eSessionAnswer)
        Refuse(std::string("the session header was ") + (eSession == EUploadAnswer::Accepted ? "accepted" : "declined"),
               CStop{true});
    // A decline that was expected ends the session politely here, and Run then counts it as
    // completed.
    if (eSession == EUploadAnswer::Declined) {
        Disconnect();
        m_link.Close();
        return;
    }

    // Page number across the whole session, counted from 1, and matched against the fault options.
    // For example, if document 1 has 2 pages, the first page of document 2 is 3. Headers pass 0,
    // so faults never fire on them.
    DWORD iPage = 0;
    for (size_t iDocument = 0; iDocument < m_options.aaDocuments.size(); ++iDocument) {
        const std::vector<Bytes>& aPages = m_options.aaDocuments[iDocument];
        const std::string strDocument = "document " + std::to_string(iDocument + 1);
        DocumentHeader document;
        document.wDocumentNumber = static_cast<WORD>(iDocument + 1);
        document.wTotalPages = static_cast<WORD>(aPages.size());
        for (const Bytes& abyPage : aPages)
            document.dwTotalBytes += static_cast<DWORD>(abyPage.size());
        if (Put(strDocument + " header", UPLOAD_HEADER_TYPE, UploadDocumentHeader(document), UPLOAD_DOCUMENT_ID, 0) !=
            EUploadAnswer::Accepted)
            Refuse(strDocument + " header declined", CStop{true});
        for (size_t i = 0; i < aPages.size(); ++i) {
            const std::string strPage = strDocument + " page " + std::to_string(i + 1);
            PageHeader page;
            page.wPageNumber = static_cast<WORD>(i + 1);
            page.dwValue1 = static_cast<DWORD>(aPages[i].size());
            if (Put(strPage + " header", UPLOAD_HEADER_TYPE, UploadPageHeader(page), UPLOAD_PAGE_ID, 0) !=
                EUploadAnswer::Accepted)
                Refuse(strPage + " header declined", CStop{true});
            // The pre-increment numbers the page before its PUT, so the first page is 1.
            if (Put(strPage, UPLOAD_PAGE_TYPE, aPages[i], UPLOAD_PAGE_ID, ++iPage) != EUploadAnswer::Accepted)
                Refuse(strPage + " declined", CStop{true});
        }
    }
    // With bNoDisconnect the link is closed right after the last answer.
    if (m_options.bNoDisconnect)
        m_transcript.Note(ELayer::Obex, "the link ends without DISCONNECT");
    else
        Disconnect();
    m_link.Close();
}

// Sends one packet and waits up to msAnswer for the reply. A missing or unparsable reply is
// recorded, with code 0 or the reply's first byte, and refused with CStop{}, which closes the link
// without a DISCONNECT.
ObexResponse CUploadRun::Ask(const Bytes& abyPacket, const std::string& strWhat, bool bConnect)
{
    m_client.Send(abyPacket, strWhat);
    const std::optional<Bytes> abyAnswer = m_client.ReadAnswer(DeadlineIn(m_options.msAnswer));
    if (!abyAnswer) {
        Record(strWhat, 0);
        Refuse("no answer to " + strWhat + " within " + std::to_string(m_options.msAnswer) + " ms", CStop{});
    }
    std::string strProblem;
    std::optional<ObexResponse> response = ParseObexResponse(*abyAnswer, bConnect, strProblem);
    if (!response) {
        Record(strWhat, abyAnswer->empty() ? 0 : (*abyAnswer)[0]);
        Refuse(strWhat + ": " + strProblem, CStop{});
    }
    return std::move(*response);
}

void CUploadRun::Record(const std::string& strObject, BYTE byCode, Bytes abyResponse)
{
    m_result.aAnswers.push_back({strObject, byCode, std::move(abyResponse)});
}

void CUploadRun::Refuse(const std::string& strProblem, CStop stop)
{
    m_transcript.Problem(strProblem);
    throw stop;
}

// Refuses a wrong code without a DISCONNECT, but other bad answers with one. It then settles the
// PUT packet size as the smaller of the server's maximum and a nonzero cbMaxPacket: a server
// offering 4096 with cbMaxPacket 48 gives 48.
void CUploadRun::Connect()
{
    const Bytes abyName = ObexText(CONNECT_NAME);
    const ObexResponse response = Ask(ObexConnect(MAX_PACKET_TAKEN, abyName), "CONNECT", true);
    Record("CONNECT", response.byCode);
    if (response.byCode != OBEX_SUCCESS)
        Refuse("CONNECT answered " + Hex(response.byCode) + ", not Success (A0)", CStop{});
    if (response.byVersion != OBEX_VERSION || response.wMaxPacket < OBEX_MIN_PACKET)
        Refuse("CONNECT answered with version " + Hex(response.byVersion) + " and a maximum packet of " +
                   std::to_string(response.wMaxPacket),
               CStop{true});
    // The Name comes back as sent, with or without its closing zero unit.
    const ObexHeader* pName = response.Find(HI_NAME);
    // Drops the last two bytes, which are the closing zero unit of the encoded Name.
    const Bytes abyNameBare(abyName.begin(), abyName.end() - 2);
    if (!pName || (pName->abyValue != abyName && pName->abyValue != abyNameBare))
        Refuse("the CONNECT answer does not give our Name back", CStop{true});
    const ObexHeader* pWho = response.Find(HI_WHO);
    // An empty strExpectedWho turns this check off.
    if (!m_options.strExpectedWho.empty() && (!pWho || pWho->abyValue != BytesOf(m_options.strExpectedWho)))
        Refuse("the CONNECT answer's Who is not \"" + m_options.strExpectedWho + "\"", CStop{true});
    m_cbPacket = response.wMaxPacket;
    if (m_options.cbMaxPacket && m_options.cbMaxPacket < m_cbPacket)
        m_cbPacket = m_options.cbMaxPacket;
    m_transcript.Note(ELayer::Obex, "connected; PUT packets of up to " + std::to_string(m_cbPacket) + " bytes");
}

// Whatever code comes back is only recorded and noted, never refused.
void CUploadRun::SecondConnect()
{
    const ObexResponse response = Ask(ObexConnect(MAX_PACKET_TAKEN, ObexText(CONNECT_NAME)), "second CONNECT", true);
    Record("second CONNECT", response.byCode);
    m_transcript.Note(ELayer::Obex, "the second CONNECT was answered " + Hex(response.byCode));
}

// A failing DISCONNECT is refused with CStop{}, so no second DISCONNECT is tried.
void CUploadRun::Disconnect()
{
    const ObexResponse response = Ask(ObexDisconnect(), "DISCONNECT", false);
    Record("DISCONNECT", response.byCode);
    if (response.byCode != OBEX_SUCCESS)
        Refuse("DISCONNECT answered " + Hex(response.byCode) + ", not Success (A0)", CStop{});
}

EUploadAnswer CUploadRun::Put(const std::string& strObject, const char* pszType, const Bytes& abyObject, BYTE byId,
                              DWORD iPage)
{
    // A page to be broken off goes out in at least two PUTs, so that it can be broken off inside.
    const bool bBreakOff =
        iPage && (iPage == m_options.iAbortPage || iPage == m_options.iDropPage || iPage == m_options.iSilentPage);
    // Puts half the page into the first PUT, for example 500 of 1000 bytes, so that a second PUT
    // follows. A 1-byte page gets 0, which leaves the split to the packet size.
    const DWORD cbFirstData = bBreakOff && abyObject.size() > 1 ? static_cast<DWORD>(abyObject.size() / 2) : 0;
    const std::vector<Bytes> aPackets = ObexPutPackets(ObexType(pszType), abyObject, m_cbPacket, cbFirstData);
    m_transcript.Sent(ELayer::Upload, strObject + " in " + std::to_string(aPackets.size()) + " PUT(s)", abyObject);
    // Every packet but the last must be answered Continue; the last must be answered Success.
    for (size_t i = 0; i + 1 < aPackets.size(); ++i) {
        const std::string strWhat = strObject + " PUT " + std::to_string(i + 1) + "/" + std::to_string(aPackets.size());
        const ObexResponse response = Ask(aPackets[i], strWhat, false);
        if (response.byCode != OBEX_CONTINUE) {
            Record(strObject, response.byCode);
            Refuse(strWhat + " answered " + Hex(response.byCode) + ", not Continue (90)", CStop{true});
        }
        // AfterFirstPagePut always throws, so a page marked for a fault never reaches its final
        // PUT.
        if (i == 0 && bBreakOff)
            AfterFirstPagePut(strObject, iPage);
    }

    const ObexResponse response = Ask(aPackets.back(), strObject + " final PUT", false);
    if (response.byCode != OBEX_SUCCESS) {
        Record(strObject, response.byCode);
        Refuse(strObject + " answered " + Hex(response.byCode) + ", not Success (A0)", CStop{true});
    }
    const ObexHeader* pLength = response.Find(HI_LENGTH);
    const ObexHeader* pBody = response.Find(HI_END_OF_BODY);
    const Bytes abyResponse = pBody ? pBody->abyValue : Bytes{};
    // Recorded before the checks below, so the result keeps the answer even when it is refused.
    Record(strObject, response.byCode, abyResponse);
    // A Length missing or zero means the peer gave no response object.
    if (!pLength || pLength->dwValue == 0)
        Refuse(strObject + ": no response object: the object was ignored or failed", CStop{true});
    if (!pBody || pBody->abyValue.size() != pLength->dwValue)
        Refuse(strObject + ": the End-of-Body does not hold the " + std::to_string(pLength->dwValue) +
                   " bytes the Length announces",
               CStop{true});
    // Only Malformed is refused here; the caller judges an Accepted or Declined answer.
    const UploadAnswer answer = ReadUploadResponse(byId, abyResponse, m_session.wVers);
    if (answer.eAnswer == EUploadAnswer::Malformed)
        Refuse(strObject + ": " + answer.strProblem, CStop{true});
    m_transcript.Received(ELayer::Upload,
                          strObject + (answer.eAnswer == EUploadAnswer::Accepted ? " accepted" : " declined"),
                          abyResponse);
    return answer.eAnswer;
}

// Called once a fault page's first PUT is answered. iAbortPage is tested first, so if the same
// page is named by several options, ABORT wins over silence, and silence wins over the drop.
void CUploadRun::AfterFirstPagePut(const std::string& strObject, DWORD iPage)
{
    if (iPage == m_options.iAbortPage) {
        const ObexResponse response = Ask(ObexAbort(), "ABORT in " + strObject, false);
        Record("ABORT", response.byCode);
        if (response.byCode != OBEX_SUCCESS)
            Refuse("ABORT answered " + Hex(response.byCode) + ", not Success (A0)", CStop{true});
        // After a successful ABORT, Run still sends a DISCONNECT and closes.
        throw CStop{true};
    }
    if (iPage == m_options.iSilentPage) {
        m_transcript.Note(ELayer::Obex, "silent in the middle of " + strObject);
        throw CLinkSilenced();
    }
    m_transcript.Note(ELayer::Obex, "the link ends in the middle of " + strObject);
    // Closes the link without a DISCONNECT; this is the iDropPage case.
    throw CStop{false};
}

} // namespace

SessionResult RunUploadSession(IObexLink& link, const SessionOptions& options, CTranscript& transcript)
{
    CheckSession(options);
    // The transcript may hold problems from earlier sessions. With 3 before and 5 after, only the
    // last 2 are copied into the result.
    const size_t nProblemsBefore = transcript.Problems().size();
    SessionResult result;
    CUploadRun(link, options, transcript, result).Run();
    result.aProblems.assign(transcript.Problems().begin() + static_cast<std::ptrdiff_t>(nProblemsBefore),
                            transcript.Problems().end());
    // Read after Run so the statistics include the close.
    result.stats = link.Stats();
    return result;
}

} // namespace appliance
