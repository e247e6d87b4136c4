// The plug-in functions of the browser's table: NPP_New, NPP_Destroy,
// NPP_SetWindow and the rest, each acting on the instance in the NPP's pdata.
#pragma once

#include "NetscapePluginApi.h"

// Sets the table's version to 27 and its thirteen plug-in functions; the size
// field and the entry between NPP_URLNotify and NPP_GetValue stay as the
// browser set them.
void FillPluginFunctions(NPPluginFuncs* funcs);
