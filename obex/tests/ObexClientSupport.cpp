#include "ObexClientSupport.h"

#include <orv/testing/OrvTest.h>

#include <gtest/gtest.h>
#include <openobex/obex.h>

// libopenobex2 1.7 does not free the 16-byte record it makes for the body of an answer it
// receives; that leak is the library's, not the server's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libopenobex.so";
}

namespace {

// The header ids, as OBEX numbers them (the library's own macros mix two enumerations).
constexpr uint8_t HI_NAME = 0x01;
constexpr uint8_t HI_TYPE = 0x42;
constexpr uint8_t HI_LENGTH = 0xC3;
constexpr uint8_t HI_BODY = 0x48;
constexpr uint8_t HI_END_OF_BODY = 0x49;
constexpr uint8_t HI_WHO = 0x4A;

// What one request got back, and whether it is over.
struct Request {
    bool bDone = false;
    ObexClientAnswer answer;
};

void OnObexEvent(obex_t* pObex, obex_object_t* pObject, int, int iEvent, int, int iResponse)
{
    auto* const pRequest = static_cast<Request*>(OBEX_GetUserData(pObex));
    if (pRequest == nullptr)
        return;
    if (iEvent == OBEX_EV_LINKERR || iEvent == OBEX_EV_PARSEERR) {
        pRequest->bDone = true;
        return;
    }
    if (iEvent != OBEX_EV_REQDONE)
        return;
    ObexClientAnswer& answer = pRequest->answer;
    answer.iResponse = iResponse;
    uint8_t byId = 0;
    obex_headerdata_t value;
    uint32_t cbValue = 0;
    while (OBEX_ObjectGetNextHeader(pObex, pObject, &byId, &value, &cbValue) > 0) {
        if (byId == HI_WHO)
            answer.strWho.assign(value.bs, value.bs + cbValue);
        else if (byId == HI_LENGTH)
            answer.ulLength = value.bq4;
        else if (byId == HI_BODY || byId == HI_END_OF_BODY)
            answer.abyBody.insert(answer.abyBody.end(), value.bs, value.bs + cbValue);
    }
    pRequest->bDone = true;
}

// One request of the client, carried out until its answer came.
ObexClientAnswer Carry(obex_t* pObex, obex_object_t* pObject)
{
    Request request;
    OBEX_SetUserData(pObex, &request);
    EXPECT_GE(OBEX_Request(pObex, pObject), 0);
    while (!request.bDone) {
        if (OBEX_Work(pObex) <= 0) {
            ADD_FAILURE() << "no answer";
            break;
        }
    }
    OBEX_SetUserData(pObex, nullptr);
    return request.answer;
}

void AddHeader(obex_t* pObex, obex_object_t* pObject, uint8_t byId, const std::vector<uint8_t>& abyValue)
{
    obex_headerdata_t value;
    value.bs = abyValue.data();
    EXPECT_GE(OBEX_ObjectAddHeader(pObex, pObject, byId, value, static_cast<uint32_t>(abyValue.size()), 0), 0);
}

} // namespace

std::vector<ObexClientAnswer> ObexClientPutObject(int fd, const ObexClientObject& object)
{
    std::vector<ObexClientAnswer> aAnswers;
    obex_t* const pObex = OBEX_Init(OBEX_TRANS_FD, OnObexEvent, 0);
    if (pObex == nullptr) {
        ADD_FAILURE() << "OBEX_Init";
        return aAnswers;
    }
    OBEX_SetTransportMTU(pObex, 4096, 1024);   // packets of the PUT: at most 1024 bytes
    EXPECT_GE(FdOBEX_TransportSetup(pObex, fd, fd, 0), 0);
    OBEX_SetTimeout(pObex, ORV_TEST_WAIT_MS);

    aAnswers.push_back(Carry(pObex, OBEX_ObjectNew(pObex, OBEX_CMD_CONNECT)));

    obex_object_t* const pPut = OBEX_ObjectNew(pObex, OBEX_CMD_PUT);
    AddHeader(pObex, pPut, HI_NAME, object.abyName);
    AddHeader(pObex, pPut, HI_TYPE, object.abyType);
    obex_headerdata_t length;
    length.bq4 = static_cast<uint32_t>(object.abyData.size());
    EXPECT_GE(OBEX_ObjectAddHeader(pObex, pPut, HI_LENGTH, length, 4, 0), 0);
    AddHeader(pObex, pPut, HI_BODY, object.abyData);
    aAnswers.push_back(Carry(pObex, pPut));

    aAnswers.push_back(Carry(pObex, OBEX_ObjectNew(pObex, OBEX_CMD_DISCONNECT)));
    OBEX_Cleanup(pObex);
    return aAnswers;
}
