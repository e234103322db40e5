/*
 * Defines the process-wide data storage pointer, null until assigned.
 */
#include "DataStorageSingleton.h"

mitk::DataStorage* DataStorageSingleton::dataStorage = nullptr;
