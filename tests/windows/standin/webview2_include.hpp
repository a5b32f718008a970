#pragma once
// The restored WebView2.h with what mingw needs around it.
#include <windows.h>
// windows.h first: the COM headers rely on its types.
#include <objidl.h>
#include <shlwapi.h>

#include "WebView2.h"
