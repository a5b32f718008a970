#pragma once
// WebView2.h includes "EventToken.h"; mingw ships the header in lower case.
#include <eventtoken.h>
