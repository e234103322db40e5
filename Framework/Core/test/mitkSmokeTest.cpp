/*
 * Checks that a freshly made data storage links and starts out holding no nodes.
 */
#include <gtest/gtest.h>
#include "mitkDataStorage.h"
TEST(Smoke, Builds) { auto s = mitk::DataStorage::New(); EXPECT_EQ(s->GetAll()->Size(), 0u); }
