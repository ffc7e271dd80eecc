#pragma once
// The 3ds Max stand-in SDK (without the IGame scene interface and the host math,
// which have headers of their own).
#include "sdk/max/maxheap.h"
#include "sdk/max/maxinterface.h"
#include "sdk/max/maxplugin.h"
#include "sdk/max/maxref.h"
#include "sdk/max/maxstr.h"
#include "sdk/max/maxtab.h"
#include "sdk/max/maxtypes.h"
#include "sdk/max/maxutil.h"
