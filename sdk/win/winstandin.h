#pragma once
// The whole platform layer.
#include "sdk/win/winclock.h"
#include "sdk/win/windialog.h"
#include "sdk/win/winjournal.h"
#include "sdk/win/winmodule.h"
#include "sdk/win/winres.h"
#include "sdk/win/winscript.h"
#include "sdk/win/wintext.h"
#include "sdk/win/wintypes.h"
