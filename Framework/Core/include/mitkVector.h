#pragma once
#include "mitkNumericTypes.h"
