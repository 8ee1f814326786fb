/*
 * Checks the SDK header's helpers with no plug-in loaded: VpiTerminateStrings must end every
 * string array of each of the four records at its last element, the VPI_E_ codes must be interface
 * failures, and VpiIsLanguage must accept only the five VPI_LANGUAGE_ values. Fill writes an array
 * to its end the way a plug-in may, and Length reads it the way a host would, up to the first
 * terminator.
 */
#include "plugin/VpiSdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Writes 'x' into every element, leaving no terminator anywhere in the array.
template <size_t N>
void Fill(WCHAR (&awch)[N])
{
    std::fill(std::begin(awch), std::end(awch), u'x');
}

// Counts elements up to the first terminator, or N when there is none, so it never reads past the
// array; an unterminated array of 8 gives 8.
template <size_t N>
size_t Length(const WCHAR (&awch)[N])
{
    return std::u16string_view(awch, std::find(std::begin(awch), std::end(awch), u'\0') - std::begin(awch)).size();
}

} // namespace

// A plug-in that fills a string array to its end must not make the host read past the record.
TEST(VpiSdk, HostsTerminateEveryStringAPlugInReturns)
{
    VpiSdkInitInfo init{};
    Fill(init.out_wszDescription);
    Fill(init.out_wszFileExtension);
    Fill(init.out_wszMessage);
    // Each array was full, so a length of CCH - 1 shows that the terminator went into the last
    // element and every other character was kept.
    VpiTerminateStrings(init);
    EXPECT_EQ(Length(init.out_wszDescription), VPI_DESCRIPTION_CCH - 1);
    EXPECT_EQ(Length(init.out_wszFileExtension), VPI_FILE_EXTENSION_CCH - 1);
    EXPECT_EQ(Length(init.out_wszMessage), VPI_MESSAGE_CCH - 1);

    VpiSdkBeginSessionInfo session{};
    Fill(session.out_wszMessage);
    VpiTerminateStrings(session);
    EXPECT_EQ(Length(session.out_wszMessage), VPI_MESSAGE_CCH - 1);

    VpiSdkBeginDocumentInfo document{};
    Fill(document.inout_wszDocumentName);
    Fill(document.out_wszMessage);
    VpiTerminateStrings(document);
    EXPECT_EQ(Length(document.inout_wszDocumentName), VPI_DOCUMENT_NAME_CCH - 1);
    EXPECT_EQ(Length(document.out_wszMessage), VPI_MESSAGE_CCH - 1);

    VpiSdkAddPageInfo page{};
    Fill(page.out_wszMessage);
    VpiTerminateStrings(page);
    EXPECT_EQ(Length(page.out_wszMessage), VPI_MESSAGE_CCH - 1);

    // A terminated string stays as it was.
    std::u16string_view(u"TIF").copy(init.out_wszFileExtension, 3);
    VpiTerminateStrings(init);
    EXPECT_EQ(std::u16string(init.out_wszFileExtension), u"TIF");
}

TEST(VpiSdk, ResultCodesAreFailuresOfFacility4)
{
    // FAILED checks the severity bit, and each code must also carry FACILITY_ITF.
    for (const HRESULT hr : {VPI_E_MEDIA_FULL, VPI_E_ACCESS_DENIED, VPI_E_INVALID_STATE, VPI_E_INVALID_ARG,
                             VPI_E_DECLINED, VPI_E_INCOMPLETE, VPI_E_FAILED, VPI_E_UNEXPECTED}) {
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_ITF);
    }
}

TEST(VpiSdk, OnlyTheFiveLanguagesAreKnown)
{
    for (const DWORD dwLanguage : {VPI_LANGUAGE_ENGLISH, VPI_LANGUAGE_GERMAN, VPI_LANGUAGE_FRENCH, VPI_LANGUAGE_DUTCH,
                                   VPI_LANGUAGE_SPANISH})
        EXPECT_TRUE(VpiIsLanguage(dwLanguage)) << std::hex << dwLanguage;
    // Zero and these three other values must each be rejected.
    for (const DWORD dwLanguage : {0u, 0x0409u, 0x04E40409u, 0x04B00411u})
        EXPECT_FALSE(VpiIsLanguage(dwLanguage)) << std::hex << dwLanguage;
}
