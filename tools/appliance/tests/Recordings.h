// Recordings of a whole upload session for the loop-back runs, made by hand from the frame, packet
// and object tables: what the appliance must send and what a correct system answers.
#pragma once

#include "ReplayPeer.h"
#include "TestBytes.h"

namespace appliance {

struct Exchange {
    Bytes abyRequest;
    Bytes abyAnswer;
};

// The page of the recorded session: 40 bytes that begin like a TIFF file.
Bytes RecordedPage();

// One document of RecordedPage(), PUT packets of 48 bytes: CONNECT, session header, document
// header, page header, the page in two PUTs, DISCONNECT.
enum ERecorded { CONNECT, SESSION_HEADER, DOCUMENT_HEADER, PAGE_HEADER, PAGE_FIRST, PAGE_LAST, DISCONNECT };
std::vector<Exchange> RecordedUpload();

// The first PUT of the page when the page is broken off in the middle: 20 bytes, answered Continue.
Exchange RecordedHalfPagePut();

// The same exchanges as stream bytes.
std::vector<ReplayStep> StreamSteps(const std::vector<Exchange>& aExchanges);

// The station's side of the serial link around the exchanges: discovery answered in slot 0 (six
// slots), SNRM and UA (115200 bit/s, I-frames of 1024 bytes), the first RR; each request in
// I-frames of at most cbBlock bytes, each acknowledged by RR but the last, which the answer's
// I-frame acknowledges (or, bAnswerOnPoll, an RR first and the answer on the next poll); the RR
// that acknowledges the last answer; DISC and UA.
std::vector<ReplayStep> LinkSteps(const std::vector<Exchange>& aExchanges, size_t cbBlock = 1024,
                                  bool bAnswerOnPoll = false);

// Discovery frames and the link's set-up, for recordings that end early.
Bytes XidFrame(BYTE bySlot);
extern const Bytes XID_ANSWER;
extern const Bytes SNRM_FRAME;
extern const Bytes UA_FRAME;
constexpr size_t LINK_SETUP_STEPS = 9;   // six slots, the closing XID, SNRM, the first RR

} // namespace appliance
