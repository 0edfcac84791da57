// Everything the program uses of the platform.
#pragma once

#include "platform/api.h"
#include "platform/cmdtarget.h"
#include "platform/cstring.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message_map.h"
#include "platform/paint_dc.h"
#include "platform/types.h"
#include "platform/winapp.h"
#include "platform/wnd.h"
