// The client's answers to the appliance: the CONNECT response and the answer to a final PUT,
// built on the client's thread in a buffer of their own (the worker builds its own responses
// apart), never larger than the transport's maximum packet size. The server object hands the
// packet built to the worker, which writes it.
#pragma once

#include <orv/platform/Types.h>

#include <span>
#include <string>
#include <vector>

// The largest body an object answer carries.
constexpr DWORD OBX_MAX_RESPONSE_BODY = 256;

class CObxClientResponse {
public:
    // in_cbMaxPacket: the transport's maximum packet size, also advertised in the CONNECT answer.
    explicit CObxClientResponse(DWORD in_cbMaxPacket);

    void SetLogName(const std::string& in_strLogName);   // the server object's

    // 0xA0, length, version 1.0, flags 0, maximum packet length, then the Name header with the
    // text's UTF-16 bytes as stored and the Who header with the low byte of each character.
    HRESULT PutConnectHeaders(const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderWho);
    // 0xA0, length, then each header given: Name, Type (low bytes), Length, and End-of-Body with
    // the buffer's bytes (at most OBX_MAX_RESPONSE_BODY) when a buffer is given.
    HRESULT PutObjectBufferAndHeaders(const BYTE* in_pbyClientBuffer, DWORD in_dwClientBuffer,
                                      const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                                      const DWORD* in_pdwHeaderLen);
    // The same with the body read from a file when a file name is given.
    HRESULT PutObjectFileAndHeaders(const WCHAR* in_pcwszFileName, const WCHAR* in_pcwszHeaderName,
                                    const WCHAR* in_pcwszHeaderType, const DWORD* in_pdwHeaderLen);

    // The last packet built; empty after a failure.
    std::span<const BYTE> Packet() const { return m_abyPacket; }

private:
    HRESULT BuildObjectAnswer(const char* in_pszTooLarge, const BYTE* in_pbyBody, DWORD in_cbBody,
                              const WCHAR* in_pcwszHeaderName, const WCHAR* in_pcwszHeaderType,
                              const DWORD* in_pdwHeaderLen);

    const DWORD m_cbMaxPacket;
    std::string m_strLogName = "Obx1    (0)";
    std::vector<BYTE> m_abyPacket;
};
