// What the appliance sent and every answer, line by line, and the answers that differ from what
// the protocol requires (the problems). Lines of the link layer are printed only when asked: a
// session has thousands of them.
#pragma once

#include "Bytes.h"

#include <iosfwd>

namespace appliance {

enum class ELayer { Link, Obex, Upload, Firmware };
enum class EPrint { Quiet, Exchanges, Everything };

class CTranscript {
public:
    CTranscript() = default;
    CTranscript(std::ostream& out, EPrint ePrint) : m_pOut(&out), m_ePrint(ePrint) {}

    void Sent(ELayer eLayer, const std::string& strWhat, std::span<const BYTE> aby);
    void Received(ELayer eLayer, const std::string& strWhat, std::span<const BYTE> aby);
    void Note(ELayer eLayer, const std::string& strText);
    void Problem(const std::string& strText);

    const std::vector<std::string>& Lines() const { return m_astrLines; }
    const std::vector<std::string>& Problems() const { return m_astrProblems; }

private:
    void Add(ELayer eLayer, const std::string& strLine);

    std::ostream* m_pOut = nullptr;
    EPrint m_ePrint = EPrint::Quiet;
    std::vector<std::string> m_astrLines;
    std::vector<std::string> m_astrProblems;
};

} // namespace appliance
