// A whole upload session as the appliance drives it over a link: link set-up, OBEX CONNECT, the
// session header, per document its header and, per page, the page header and the page, OBEX
// DISCONNECT, link end. Every answer is checked against what the protocol requires; a wrong or
// missing answer is a problem, after which the appliance disconnects as politely as the link
// allows. Faults can be asked for; the result tells what was sent, what came back and what the
// peer did.
//
// The caller owns the link, so that a test can keep it open after a silence, or run another
// session on it.
#pragma once

#include "Link.h"
#include "UploadObjects.h"

namespace appliance {

class CTranscript;

struct SessionOptions {
    std::vector<std::vector<Bytes>> aaDocuments;   // the pages (TIFF files) of each document
    std::string strExpectedWho = "PC Vellora SW";  // the CONNECT answer's Who; empty: not checked
    DWORD cbMaxPacket = 0;                         // PUT packets at most this long; 0: the server's maximum
    std::vector<DWORD> acbBlocks;                  // cut every packet into blocks of these sizes, in turn
    EUploadAnswer eSessionAnswer = EUploadAnswer::Accepted;   // what the session header should get
    DWORD msAnswer = 30000;                        // wait for each OBEX answer
    // Faults; pages counted from 1 across the session.
    DWORD iAbortPage = 0;          // ABORT after the first PUT of this page, then DISCONNECT
    DWORD iDropPage = 0;           // the link ended after the first PUT of this page
    DWORD iSilentPage = 0;         // nothing more sent after the first PUT of this page, the link held
    bool bSecondConnect = false;   // a second CONNECT right after the first
    bool bNoDisconnect = false;    // the link ended after the last answer, without DISCONNECT
};

struct ObjectAnswer {
    std::string strObject;         // "CONNECT", "session header", "document 1 page 2", "ABORT" ...
    BYTE byCode = 0;               // the OBEX response code of the final answer; 0: none came
    Bytes abyResponse;             // the response object it carried (End-of-Body), if any
};

struct SessionResult {
    std::vector<ObjectAnswer> aAnswers;
    std::vector<std::string> aProblems;   // answers that differ from what the protocol requires
    bool bCompleted = false;       // every object sent and answered as expected, DISCONNECT done
    bool bSilenced = false;        // the appliance went silent on purpose (link left open)
    LinkStats stats;

    bool Ok() const { return aProblems.empty(); }
};

// Throws std::invalid_argument for a session that cannot be described (no document, an empty
// document or page, counts beyond 16 bits).
SessionResult RunUploadSession(IObexLink& link, const SessionOptions& options, CTranscript& transcript);

} // namespace appliance
