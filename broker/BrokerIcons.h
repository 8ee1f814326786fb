// The broker's pictures of its port's trouble, drawn at any size: IDI_PORT_ERROR (the port cannot
// be used) and IDI_PORT_CONFLICT (the port is held elsewhere or switched off), shown by its error
// dialogs and, small, in the notification area. Needs the application object.
#pragma once

#include <orv/platform/Types.h>

#include <QPixmap>

// A null pixmap for a number that is none of the broker's icons.
QPixmap BrokerIcon(UINT uId, int iSize);
