#pragma once
// The LV2 plug-in's and its user interface's URIs, built from the maker's address.
#include "plugin/identity.h"

#define QV_LV2_URI "http://" VORN_MAKER_ADDRESS "/plugins/vorn"
#define QV_LV2_UI_URI QV_LV2_URI "#ui"
