#include "formatters/UnpackLZW.h"

#include "common/LastHr.h"
#include "common/LogClient.h"
#include "formatters/BitOrder.h"
#include "formatters/KStream.h"
#include "formatters/KTIFUtil.h"

#include <memory>
#include <new>

namespace {

constexpr DWORD CODE_CLEAR = 256;
constexpr DWORD CODE_EOI = 257;
constexpr DWORD CODE_MAX = 4095;           // 12 bits
constexpr DWORD TABLE_SIZE = 4096;
constexpr DWORD FIRST_FREE_ENTRY = 256;    // the entry of code 258
constexpr DWORD INPUT_BLOCK = 512;

// Codes 0-255 are their own entries; codes from 258 on have the entry code - 2.
DWORD EntryOf(DWORD dwCode)
{
    return dwCode < CODE_CLEAR ? dwCode : dwCode - 2;
}

void Fail(const char* pszText, HRESULT hr = HR_INVALID_DATA)
{
    LogErrorDev("UnpackLZW: %s", pszText);
    ThrowHr(hr);
}

// The state of one strip's decode.
class CLzwDecoder {
public:
    CLzwDecoder(CKStream& stream, DWORD cbStrip, bool bReverseBits)
        : m_stream(stream), m_cbStripLeft(cbStrip), m_bReverseBits(bReverseBits)
    {
    }

    // Fills cbOut bytes of output; false when EOI ended the strip first.
    bool Output(BYTE* pbyOut, DWORD cbOut)
    {
        for (DWORD i = 0; i < cbOut; ++i) {
            if (m_iPending == m_cbPending && !NextString())
                return false;
            pbyOut[i] = m_abyString[m_iPending++];
        }
        return true;
    }

private:
    // Decodes the next code into the pending string; false at EOI.
    bool NextString()
    {
        DWORD dwCode = ReadCode();
        if (dwCode == CODE_CLEAR) {
            do {
                InitializeTable();
                dwCode = ReadCode();
            } while (dwCode == CODE_CLEAR);
            if (dwCode == CODE_EOI)
                return false;
            if (dwCode > 255)
                Fail("code beyond the table after Clear");
            SetString(dwCode);
            m_dwPrevious = dwCode;
            return true;
        }
        if (dwCode == CODE_EOI)
            return false;
        if (!m_bTable)
            Fail("strip does not begin with Clear");
        const DWORD dwEntry = EntryOf(dwCode);
        if (dwEntry < m_dwNextEntry) {
            SetString(dwCode);
            AddEntry(m_abyString[0]);
        } else if (dwEntry == m_dwNextEntry) {
            // The code about to be added: the previous string followed by its own first byte.
            SetString(m_dwPrevious);
            const BYTE byFirst = m_abyString[0];
            m_abyString[m_cbPending++] = byFirst;
            AddEntry(byFirst);
        } else {
            Fail("code beyond the next table entry");
        }
        m_dwPrevious = dwCode;
        return true;
    }

    void InitializeTable()
    {
        for (DWORD i = 0; i < FIRST_FREE_ENTRY; ++i) {
            m_awPrefix[i] = 0;
            m_abySuffix[i] = static_cast<BYTE>(i);
            m_awLength[i] = 1;
        }
        m_dwNextEntry = FIRST_FREE_ENTRY;
        m_bTable = true;
    }

    void AddEntry(BYTE byLast)
    {
        if (m_dwNextEntry + 2 > CODE_MAX)
            Fail("code table overflow");
        const DWORD dwPrefix = EntryOf(m_dwPrevious);
        m_awPrefix[m_dwNextEntry] = static_cast<WORD>(dwPrefix);
        m_abySuffix[m_dwNextEntry] = byLast;
        m_awLength[m_dwNextEntry] = static_cast<WORD>(m_awLength[dwPrefix] + 1);
        ++m_dwNextEntry;
    }

    // The string of a code in the table, written from its end back along the prefix chain.
    void SetString(DWORD dwCode)
    {
        DWORD dwEntry = EntryOf(dwCode);
        m_cbPending = m_awLength[dwEntry];
        m_iPending = 0;
        for (DWORD i = m_cbPending; i-- > 0;) {
            m_abyString[i] = m_abySuffix[dwEntry];
            dwEntry = m_awPrefix[dwEntry];
        }
    }

    // 9 bits while the next code to be assigned is at most 510, then 10, 11 and 12 (early change).
    DWORD CodeWidth() const
    {
        const DWORD dwNextCode = m_dwNextEntry + 2;
        return dwNextCode <= 510 ? 9 : dwNextCode <= 1022 ? 10 : dwNextCode <= 2046 ? 11 : 12;
    }

    DWORD ReadCode()
    {
        const DWORD dwWidth = CodeWidth();
        while (m_cBits < dwWidth) {
            m_dwBits = (m_dwBits << 8) | NextByte();
            m_cBits += 8;
        }
        m_cBits -= dwWidth;
        const DWORD dwCode = (m_dwBits >> m_cBits) & ((1u << dwWidth) - 1);
        m_dwBits &= (1u << m_cBits) - 1;
        return dwCode;
    }

    BYTE NextByte()
    {
        if (m_iBlock == m_cbBlock) {
            // The codes ran out before EOI: a truncated strip, not a complete one.
            if (m_cbStripLeft == 0)
                Fail("strip ends before EOI");
            const DWORD cbWant = m_cbStripLeft < INPUT_BLOCK ? m_cbStripLeft : INPUT_BLOCK;
            DWORD cbRead = 0;
            const HRESULT hr = m_stream.Read(m_abyBlock, cbWant, &cbRead);
            if (FAILED(hr) || cbRead != cbWant) {
                LogErrorDev(m_bFirstBlock ? "ReadCode: Could not Read() at beginning"
                                          : "ReadCode: Could not Read() subsequent");
                ThrowHr(FAILED(hr) ? hr : HR_INVALID_DATA);
            }
            if (m_bReverseBits)
                ReverseBits(m_abyBlock, cbRead);
            m_bFirstBlock = false;
            m_cbStripLeft -= cbRead;
            m_cbBlock = cbRead;
            m_iBlock = 0;
        }
        return m_abyBlock[m_iBlock++];
    }

    CKStream& m_stream;
    DWORD m_cbStripLeft;              // strip bytes not yet read into the block
    const bool m_bReverseBits;        // FillOrder 2
    bool m_bFirstBlock = true;
    BYTE m_abyBlock[INPUT_BLOCK];
    DWORD m_cbBlock = 0;
    DWORD m_iBlock = 0;
    DWORD m_dwBits = 0;               // the buffered bits, the next code's at the top
    DWORD m_cBits = 0;
    bool m_bTable = false;            // a Clear has been read
    DWORD m_dwNextEntry = FIRST_FREE_ENTRY;
    DWORD m_dwPrevious = 0;
    WORD m_awPrefix[TABLE_SIZE];      // entry of the string without its last byte
    BYTE m_abySuffix[TABLE_SIZE];     // the string's last byte
    WORD m_awLength[TABLE_SIZE];      // the string's length
    BYTE m_abyString[TABLE_SIZE];     // the pending string, first byte first
    DWORD m_cbPending = 0;
    DWORD m_iPending = 0;
};

} // namespace

ULONGLONG LzwRowBytes(const TifInfo& info)
{
    return (ULONGLONG{info.dwImageWidth} * info.dwBitsPerSample + 7) / 8;
}

HRESULT UnpackLZW(const TifInfo* pTifInfo, BYTE* pbyStrip, DWORD dwStripOffset, DWORD dwStripByteCount,
                  CKStream* pStreamIn, DWORD dwRows, DWORD dwRowStride) noexcept
{
    try {
        if (pTifInfo == nullptr || pbyStrip == nullptr || pStreamIn == nullptr)
            Fail("Invalid argument", E_INVALIDARG);
        const DWORD dwBits = pTifInfo->dwBitsPerSample;
        if (dwBits != 1 && dwBits != 4 && dwBits != 8)
            Fail("Invalid BitsPerSample", E_INVALIDARG);
        const ULONGLONG cbRow = LzwRowBytes(*pTifInfo);
        if (cbRow > dwRowStride)
            Fail("Invalid row stride", E_INVALIDARG);

        std::unique_ptr<CLzwDecoder> pDecoder(new (std::nothrow) CLzwDecoder(
            *pStreamIn, dwStripByteCount, pTifInfo->dwFillOrder == 2));
        if (!pDecoder)
            Fail("Could not AllocPointer() for string buffer", E_OUTOFMEMORY);
        if (pStreamIn->SetPointer(static_cast<LONG>(dwStripOffset), CKStream::FROM_BEGIN) !=
            static_cast<LONG>(dwStripOffset))
            Fail("Could not SetPointer() to beginning", ORVERR1_HR_FAILED);
        for (DWORD dwRow = 0; dwRow < dwRows; ++dwRow) {
            if (!pDecoder->Output(pbyStrip + ULONGLONG{dwRow} * dwRowStride, static_cast<DWORD>(cbRow)))
                break;   // EOI: the strip is done, even with rows unfilled
        }
        return LastHrSet(S_OK);
    } catch (const CHrError& e) {
        return LastHrSet(e.hr);
    } catch (...) {
        LogErrorDev("UnpackLZW: Unexpected Exception - Failed");
        return LastHrSet(E_UNEXPECTED);
    }
}
