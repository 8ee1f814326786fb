// The broker's pictures of its port, drawn at any size (BrokerResource.h lists them): small in the
// notification area, and the two of the port's trouble also in its error dialogs. Needs the
// application object.
#pragma once

#include <orv/platform/Types.h>

#include <QPixmap>

// A null pixmap for a number that is none of the broker's icons.
QPixmap BrokerIcon(UINT uId, int iSize);
