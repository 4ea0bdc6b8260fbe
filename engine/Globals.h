#pragma once

// Everything of the profile engine's Globals module.
#include "Alerts.h"
#include "Locations.h"
#include "PreferenceItems.h"
#include "TextHelpers.h"
#include "Transfer.h"
