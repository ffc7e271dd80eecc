#pragma once
// The fixed texts the exporter shows to the host and the user.

#include "sdk/max/maxtypes.h"

// A text literal in the build's width: ORVEX_M("abc") is u"abc", or "abc" in
// the 2010 and 2012 builds (every text here is ASCII, so both read the same).
#if ORVEX_MAX_TEXT8
#define ORVEX_M(text) text
#else
#define ORVEX_M(text) ORVEX_M_WIDE(text)
#define ORVEX_M_WIDE(text) u##text
#endif

#define ORVEX_TEXT_DESCRIPTION "ORVEX QGD/QSD Exporter"
#define ORVEX_TEXT_AUTHOR "Written by the ORVEX developers"
#define ORVEX_TEXT_NOTICE "Copyright (C) 2018 ORVEX. All rights reserved."
#define ORVEX_TEXT_VERSION "Version: 1.4.7"
#define ORVEX_TEXT_DATE "Date: 2018/08/23"
#define ORVEX_TEXT_INTERNAL_TITLE "IGameExporter"

// String resource ids of the exporter library.
constexpr UINT IDS_CLASS_NAME = 2;      // "orvexexp"
constexpr UINT IDS_CATEGORY = 3;        // "Standard"
constexpr UINT IDS_EXPORTING_FILE = 7;  // "Exporting file..."
constexpr UINT IDS_LIB_DESCRIPTION = 9; // "ORVEX QGD/QSD Exporter"

// Dialog ids.
constexpr int IDD_ABOUT = 102;
constexpr int IDD_OPTIONS = 103;
constexpr int IDD_SUMMARY = 104;
constexpr int IDB_LOGO = 110;

// Controls of the options dialog.
constexpr int IDC_OPTIONS_VERSION = 1301;
constexpr int IDC_OPTIONS_DATE = 1303;
constexpr int IDC_AIRCRAFT_MODEL = 1030;
constexpr int IDC_OBJECT = 1032;
constexpr int IDC_SCENERY_PLACE = 1031;
constexpr int IDC_SCALE = 1311;
constexpr int IDC_CHECK_OPEN_EDGES = 1307;
constexpr int IDC_CHECK_DEGENERATE_FACES = 1310;
// The summary dialog's list.
constexpr int IDC_SUMMARY_LIST = 1200;
