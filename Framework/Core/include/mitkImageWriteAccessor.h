#pragma once
#include "mitkImageReadAccessor.h"
