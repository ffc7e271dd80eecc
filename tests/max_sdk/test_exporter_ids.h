/*
 * Shared by the test exporter and its tests: the TEST_EXPORTER_VARIANT values that select which
 * entry points and answers the library has, and the ids of its strings, dialog and controls.
 */
#pragma once
// Variants and resource ids of the test exporter library.

#define TEST_EXPORTER_OK 0
#define TEST_EXPORTER_NO_CLASS_DESC 1
#define TEST_EXPORTER_NULL_DESC 2
#define TEST_EXPORTER_NO_EXPORTER 3

constexpr unsigned TEST_STRING_PLAIN = 7;
constexpr unsigned TEST_STRING_WIDE = 8;

constexpr int TEST_DIALOG = 200;
constexpr int TEST_RADIO_A = 10;
constexpr int TEST_RADIO_B = 11;
constexpr int TEST_RADIO_C = 12;
constexpr int TEST_RADIO_OTHER_GROUP = 13;
constexpr int TEST_CHECK = 20;
constexpr int TEST_CHECK_DISABLED = 21;
constexpr int TEST_EDIT = 30;
constexpr int TEST_LIST = 40;
