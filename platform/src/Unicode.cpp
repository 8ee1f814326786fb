#include <orv/platform/Unicode.h>

#include <new>

namespace {

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes one code point at in_str[i]; advances i. False on any invalid sequence.
bool DecodeUtf8(std::string_view in_str, size_t& i, char32_t& out_c)
{
    const auto by = static_cast<unsigned char>(in_str[i]);
    size_t cbTrail;
    char32_t c;
    char32_t cMin;
    if (by < 0x80) {
        out_c = by;
        ++i;
        return true;
    } else if ((by & 0xE0) == 0xC0) {
        cbTrail = 1; c = by & 0x1F; cMin = 0x80;
    } else if ((by & 0xF0) == 0xE0) {
        cbTrail = 2; c = by & 0x0F; cMin = 0x800;
    } else if ((by & 0xF8) == 0xF0) {
        cbTrail = 3; c = by & 0x07; cMin = 0x10000;
    } else {
        return false;
    }
    if (in_str.size() - i - 1 < cbTrail)
        return false;
    for (size_t k = 1; k <= cbTrail; ++k) {
        const auto byTrail = static_cast<unsigned char>(in_str[i + k]);
        if ((byTrail & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (byTrail & 0x3F);
    }
    if (c < cMin || c > MAX_CODE_POINT || IsSurrogate(c))
        return false;
    out_c = c;
    i += cbTrail + 1;
    return true;
}

void EncodeUtf8(char32_t c, std::string& out_str)
{
    if (c < 0x80) {
        out_str += static_cast<char>(c);
    } else if (c < 0x800) {
        out_str += static_cast<char>(0xC0 | (c >> 6));
        out_str += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out_str += static_cast<char>(0xE0 | (c >> 12));
        out_str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out_str += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out_str += static_cast<char>(0xF0 | (c >> 18));
        out_str += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out_str += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out_str += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

DWORD OrvUtf8ToUtf16(std::string_view in_str, std::u16string& out_wstr) noexcept
{
    try {
        std::u16string wstr;
        wstr.reserve(in_str.size());
        for (size_t i = 0; i < in_str.size();) {
            char32_t c;
            if (!DecodeUtf8(in_str, i, c))
                return ERROR_NO_UNICODE_TRANSLATION;
            if (c >= 0x10000) {
                c -= 0x10000;
                wstr += static_cast<char16_t>(0xD800 + (c >> 10));
                wstr += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            } else {
                wstr += static_cast<char16_t>(c);
            }
        }
        out_wstr = std::move(wstr);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD OrvUtf16ToUtf8(std::u16string_view in_wstr, std::string& out_str) noexcept
{
    try {
        std::string str;
        str.reserve(in_wstr.size());
        for (size_t i = 0; i < in_wstr.size(); ++i) {
            char32_t c = in_wstr[i];
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (i + 1 >= in_wstr.size() || in_wstr[i + 1] < 0xDC00 || in_wstr[i + 1] > 0xDFFF)
                    return ERROR_NO_UNICODE_TRANSLATION;
                c = 0x10000 + ((c - 0xD800) << 10) + (in_wstr[i + 1] - 0xDC00);
                ++i;
            } else if (IsSurrogate(c)) {
                return ERROR_NO_UNICODE_TRANSLATION;
            }
            EncodeUtf8(c, str);
        }
        out_str = std::move(str);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}
