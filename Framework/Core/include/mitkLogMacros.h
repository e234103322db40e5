#pragma once
#include "mitkLog.h"
