// The view of the error box (ErrorBox.h): the stop icon beside the message and the code, OK; the
// stop beep.
//
//     CErrorBox box(hMainWnd, strCaption, strMessage, dwCode);
//     CErrorBoxView(box).exec();
#pragma once

#include "assistant/AssistDialogView.h"

class CErrorBox;

class CErrorBoxView : public CAssistDialogView {
public:
    // Initialises the box. It must outlive the view.
    explicit CErrorBoxView(CErrorBox& box);
};
