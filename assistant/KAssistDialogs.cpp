/*
 * Carries out each of the main dialog's requests by building the matching dialog model with the
 * owner window and running its view modally with exec. The delete question and the
 * unreadable-documents message go through the platform's MessageBox instead. Save-as builds a
 * file-dialog view and hands it, the document and m_saveAsShared to CSaveAs, whose result is
 * returned as is.
 */
#include "assistant/KAssistDialogs.h"

#include <orv/platform/MessageBox.h>

#include "assistant/AboutDlg.h"
#include "assistant/AboutDlgView.h"
#include "assistant/AssistResource.h"
#include "assistant/AssistText.h"
#include "assistant/DocInfoDlg.h"
#include "assistant/DocInfoDlgView.h"
#include "assistant/ErrorBox.h"
#include "assistant/ErrorBoxView.h"
#include "assistant/SaveAsUiView.h"
#include "assistant/UnprocessedDlg.h"
#include "assistant/UnprocessedDlgView.h"

#include <QApplication>

void CKAssistDialogs::ShowInfo(HWND in_hOwner, const CKTFDoc& in_doc, int in_iCount, int in_iPosition)
{
    CDocInfoDlg dlg(in_hOwner, in_doc.GetDateStored(), in_doc.GetPageCount(), in_iCount, in_iPosition);
    CDocInfoDlgView(dlg).exec();
}

bool CKAssistDialogs::ConfirmDelete(HWND in_hOwner)
{
    QApplication::beep();
    // True only for OK; Cancel or closing the box gives false.
    return MessageBox(in_hOwner, AssistString(IDS_DELETE_QUESTION).c_str(), AssistString(IDS_DELETE_CAPTION).c_str(),
                      MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

int CKAssistDialogs::AskUnprocessed(HWND in_hOwner)
{
    CUnprocessedDlg dlg(in_hOwner);
    // The view's exec result is the answer handed back to the main dialog.
    return CUnprocessedDlgView(dlg).exec();
}

void CKAssistDialogs::ShowError(HWND in_hOwner, const std::string& in_strCaption, const std::string& in_strMessage,
                                DWORD in_dwCode)
{
    CErrorBox box(in_hOwner, in_strCaption, in_strMessage, in_dwCode);
    CErrorBoxView(box).exec();
}

void CKAssistDialogs::ShowAbout(HWND in_hOwner)
{
    CAboutDlg dlg(in_hOwner);
    CAboutDlgView(dlg).exec();
}

HRESULT CKAssistDialogs::SaveAs(HWND in_hOwner, CKTFDoc& inout_doc)
{
    CSaveAsUiView ui(in_hOwner);
    // The same m_saveAsShared object goes to every request made through this instance.
    CSaveAs saveAs(in_hOwner, &inout_doc, m_saveAsShared, ui);
    return saveAs.ProcessSaveAsRequest();
}

void CKAssistDialogs::TellUnreadable(HWND in_hOwner, const std::string& in_strMessage)
{
    MessageBox(in_hOwner, in_strMessage.c_str(), AssistString(IDS_ASSIST_TITLE).c_str(), MB_OK | MB_ICONEXCLAMATION);
}
