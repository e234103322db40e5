#pragma once

#include "berryWorkbenchAdvisor.h"
