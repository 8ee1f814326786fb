/*
 * Keeps every line in memory whatever the print level, and writes some of them to the stream given
 * at construction. Sent, Received and Note pass through Add with a layer prefix; Problem also
 * keeps its text in a list of its own.
 */
#include "Transcript.h"

#include <ostream>

namespace appliance {
namespace {

const char* LayerName(ELayer eLayer)
{
    switch (eLayer) {
    case ELayer::Link: return "link";
    case ELayer::Obex: return "obex";
    case ELayer::Upload: return "upload";
    case ELayer::Firmware: return "firmware";
    }
    return "?";
}

} // namespace

void CTranscript::Sent(ELayer eLayer, const std::string& strWhat, std::span<const BYTE> aby)
{
    Add(eLayer, "-> " + strWhat + ": " + Hex(aby));
}

void CTranscript::Received(ELayer eLayer, const std::string& strWhat, std::span<const BYTE> aby)
{
    Add(eLayer, "<- " + strWhat + ": " + Hex(aby));
}

void CTranscript::Note(ELayer eLayer, const std::string& strText)
{
    Add(eLayer, strText);
}

void CTranscript::Problem(const std::string& strText)
{
    m_astrProblems.push_back(strText);
    m_astrLines.push_back("PROBLEM: " + strText);
    // Problems are printed at every level, Quiet included, whenever a stream was given.
    if (m_pOut)
        *m_pOut << m_astrLines.back() << std::endl;
}

void CTranscript::Add(ELayer eLayer, const std::string& strLine)
{
    m_astrLines.push_back(std::string(LayerName(eLayer)) + ": " + strLine);
    // Exchanges prints all but the link layer; Quiet prints nothing.
    const bool bPrint = m_ePrint == EPrint::Everything || (m_ePrint == EPrint::Exchanges && eLayer != ELayer::Link);
    if (m_pOut && bPrint)
        *m_pOut << m_astrLines.back() << std::endl;
}

} // namespace appliance
